/*
 * Holds one picture and paints it unscaled at the origin; a null picture paints nothing.
 */
#include "installer/qt/Image.h"

#include <QPainter>

namespace arv {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& value) {
  FPicture = value;
  FitToPicture();
  update();
}

void TImage::SetAutoSize(bool value) {
  FAutoSize = value;
  FitToPicture();
}

void TImage::FitToPicture() {
  // A null picture leaves the control at its last size instead of collapsing it.
  if (FAutoSize && !FPicture.isNull()) resize(FPicture.size());
}

void TImage::paint(QPainter& painter) {
  if (!FPicture.isNull()) painter.drawImage(QPoint(0, 0), FPicture);
}

void TImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}

}  // namespace arv
