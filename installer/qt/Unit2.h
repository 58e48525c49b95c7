// The background window: a full-screen gradient titled with the application's
// name in large shadowed letters, or showing a picture instead.
#pragma once

#include <QWidget>
#include <string>

#include "installer/qt/Image.h"
#include "installer/qt/Label.h"
#include "installer/qt/SmoothGradient.h"

namespace arv {

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // From bottom to top.
  TSmoothGradient* SmoothGradient1;
  TLabel* Label1;  // the shadow
  TLabel* Label2;  // the title, 4 pixels up and left of its shadow
  TImage* Image1;

  // Shows the Windows bitmap at path in Image1; see LoadBitmapFile for the
  // failures it raises. A zero-byte file leaves Image1 empty.
  void LoadPicture(const std::string& path);

  // Showing the window spreads it over the work area of its screen.
  void setVisible(bool visible) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

extern TForm2* Form2;

}  // namespace arv
