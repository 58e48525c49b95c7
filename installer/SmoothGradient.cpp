#include "installer/SmoothGradient.h"

#include <QPainter>

#include "installer/Colors.h"

namespace arv {

TSmoothGradient::TSmoothGradient(QWidget* parent)
    : QWidget(parent), FStartColor(clBlue), FEndColor(clNavy) {
  // Every pixel is painted, so Qt need not clear the area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSmoothGradient::SetGradientStyle(TGradientStyle value) {
  if (value == FGradientStyle) return;
  FGradientStyle = value;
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

QColor TSmoothGradient::BandColor(int i) const {
  // C++ division truncates toward zero, which is what a falling channel needs.
  auto step = [i](int c0, int c1) { return c0 + (c1 - c0) * i / (BandCount - 1); };
  return QColor(step(FStartColor.red(), FEndColor.red()),
                step(FStartColor.green(), FEndColor.green()),
                step(FStartColor.blue(), FEndColor.blue()));
}

void TSmoothGradient::paint(QPainter& painter) {
  const int w = width();
  const int h = height();
  const int extent = FGradientStyle == gsVertical ? h : w;
  for (int i = 0; i < BandCount; ++i) {
    const int from = extent * i / BandCount;
    const int to = extent * (i + 1) / BandCount;
    if (to <= from) continue;  // fewer pixels than bands: this one has none
    const QRect band = FGradientStyle == gsVertical ? QRect(0, from, w, to - from)
                                                    : QRect(from, 0, to - from, h);
    painter.fillRect(band, BandColor(i));
  }
}

void TSmoothGradient::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}

}  // namespace arv
