// A percentage gauge: a framed horizontal bar with the percentage written
// across it.
#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace arv {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  int Progress() const { return FProgress; }
  // Clamped to MinValue..MaxValue. The gauge is set after every data block of
  // an extraction, so it redraws only when the whole percentage shown changes,
  // and then at once, without waiting for the event loop.
  void SetProgress(int value);
  int MinValue() const { return FMinValue; }
  void SetMinValue(int value);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int value);
  QColor ForeColor() const { return FForeColor; }
  void SetForeColor(const QColor& value);
  QColor BackColor() const { return FBackColor; }
  bool ShowText() const { return FShowText; }

  // The percentage shown: 0..100, and 0 when the range is empty.
  int PercentDone() const;
  // How many paint events the gauge has handled; lets tests see redraws.
  int PaintCount() const { return FPaintCount; }

  void paint(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect BarRect(const QRect& inner) const;
  void PaintText(QPainter& painter, const QRect& inner, const QRect& bar);
  void ClampProgress();

  int FProgress = 0;
  int FMinValue = 0;
  int FMaxValue = 100;
  QColor FForeColor;
  QColor FBackColor;
  bool FShowText = true;
  int FPaintCount = 0;
};

}  // namespace arv
