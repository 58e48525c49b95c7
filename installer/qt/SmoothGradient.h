// A control that fills itself with a 256-step colour gradient.
#pragma once

#include <QColor>
#include <QWidget>

#include "installer/core/GradientBands.h"

class QPainter;

namespace arv {

// gsVertical: the colour changes from top to bottom, each band a full-width
// strip of rows. gsHorizontal: from left to right, in full-height columns.
enum TGradientStyle { gsHorizontal, gsVertical };

class TSmoothGradient : public QWidget {
  Q_OBJECT

 public:
  static constexpr int BandCount = kGradientBands;

  explicit TSmoothGradient(QWidget* parent = nullptr);

  TGradientStyle GradientStyle() const { return FGradientStyle; }
  void SetGradientStyle(TGradientStyle value);
  void SetStartColor(const QColor& value);
  void SetEndColor(const QColor& value);

  // The colour of band i, 0 <= i < BandCount.
  QColor BandColor(int i) const;
  // Covers the whole control; recomputed in full on every call.
  void paint(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TGradientStyle FGradientStyle = gsVertical;
  QColor FStartColor;
  QColor FEndColor;
};

}  // namespace arv
