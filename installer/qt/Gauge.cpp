#include "installer/qt/Gauge.h"

#include <QPainter>
#include <QRegion>

#include "installer/qt/Colors.h"
#include "installer/core/GaugeGeometry.h"

namespace arv {

TGauge::TGauge(QWidget* parent) : QWidget(parent), FForeColor(clNavy), FBackColor(clWhite) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetProgress(int value) {
  value = ClampedProgress(value, FMinValue, FMaxValue);
  if (value == FProgress) return;
  const int shown = PercentDone();
  FProgress = value;
  if (PercentDone() != shown && isVisible()) repaint();
}

void TGauge::ClampProgress() {
  FProgress = ClampedProgress(FProgress, FMinValue, FMaxValue);
}

void TGauge::SetMinValue(int value) {
  FMinValue = value;
  ClampProgress();
  update();
}

void TGauge::SetMaxValue(int value) {
  FMaxValue = value;
  ClampProgress();
  update();
}

void TGauge::SetForeColor(const QColor& value) {
  FForeColor = value;
  update();
}

int TGauge::PercentDone() const { return GaugePercent(FProgress, FMinValue, FMaxValue); }

QRect TGauge::BarRect(const QRect& inner) const {
  // The length is measured on the whole control; at 100% that reaches one
  // pixel into the frame, so the bar is kept inside the frame.
  return QRect(inner.left(), inner.top(), GaugeBarLength(width(), PercentDone()), inner.height()).intersected(inner);
}

void TGauge::paint(QPainter& painter) {
  painter.fillRect(rect(), clBlack);  // the frame
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inner, FBackColor);
  const QRect bar = BarRect(inner);
  painter.fillRect(bar, FForeColor);
  if (FShowText) PaintText(painter, inner, bar);
}

// The text takes the inverse of whatever lies beneath it, so a digit on the
// end of the bar is split between two colours. Drawing it twice, each time
// clipped to one colour's area, gives that without an XOR pass over
// antialiased glyph edges.
void TGauge::PaintText(QPainter& painter, const QRect& inner, const QRect& bar) {
  const QString text = QString::asprintf("%d%%", PercentDone());
  painter.save();
  painter.setFont(font());
  painter.setClipRegion(QRegion(inner).subtracted(QRegion(bar)));
  painter.setPen(InverseOf(FBackColor));
  painter.drawText(rect(), Qt::AlignCenter, text);
  if (!bar.isEmpty()) {
    painter.setClipRect(bar);
    painter.setPen(InverseOf(FForeColor));
    painter.drawText(rect(), Qt::AlignCenter, text);
  }
  painter.restore();
}

void TGauge::paintEvent(QPaintEvent*) {
  ++FPaintCount;
  QPainter painter(this);
  paint(painter);
}

}  // namespace arv
