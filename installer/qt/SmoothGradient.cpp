/*
 * Paints a widget as a fixed number of solid colour bands running from the start colour to the end
 * colour. Each setter stores a changed value and asks for a repaint, and the paint event opens a
 * painter and hands it to paint, which takes every band's span and colour from the shared gradient
 * functions.
 */
#include "installer/qt/SmoothGradient.h"

#include <QPainter>

#include "installer/qt/Colors.h"

namespace arv {

TSmoothGradient::TSmoothGradient(QWidget* parent)
    : QWidget(parent), FStartColor(clBlue), FEndColor(clNavy) {
  // Every pixel is painted, so Qt need not clear the area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSmoothGradient::SetGradientStyle(TGradientStyle value) {
  if (value == FGradientStyle) return;
  FGradientStyle = value;
  // update() only queues a paint event, so several setters called in a row normally cost one
  // repaint.
  update();
}

void TSmoothGradient::SetStartColor(const QColor& value) {
  if (value == FStartColor) return;
  FStartColor = value;
  update();
}

void TSmoothGradient::SetEndColor(const QColor& value) {
  if (value == FEndColor) return;
  FEndColor = value;
  update();
}

namespace {
TRgb Rgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }
}  // namespace

QColor TSmoothGradient::BandColor(int i) const {
  const TRgb c = GradientBandColor(i, Rgb(FStartColor), Rgb(FEndColor));
  return QColor(c.R, c.G, c.B);
}

void TSmoothGradient::paint(QPainter& painter) {
  const int w = width();
  const int h = height();
  // The bands divide the side along which the colour changes: in a 688 by 446 widget the vertical
  // style splits the 446 rows.
  const int extent = FGradientStyle == gsVertical ? h : w;
  for (int i = 0; i < BandCount; ++i) {
    const TBandSpan span = GradientBandSpan(i, extent);
    if (span.To <= span.From) continue;  // fewer pixels than bands: this one has none
    const QRect band = FGradientStyle == gsVertical ? QRect(0, span.From, w, span.To - span.From)
                                                    : QRect(span.From, 0, span.To - span.From, h);
    painter.fillRect(band, BandColor(i));
  }
}

void TSmoothGradient::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}

}  // namespace arv
