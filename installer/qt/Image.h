// A picture shown at its natural size from the control's top-left corner.
#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace arv {

// Draws only the picture, neither stretched nor centred; whatever part of the
// control the picture does not cover shows what lies behind the control.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& value);
  // When set, the control takes the size of each picture it is given.
  void SetAutoSize(bool value);

  void paint(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FitToPicture();

  QImage FPicture;
  bool FAutoSize = false;
};

}  // namespace arv
