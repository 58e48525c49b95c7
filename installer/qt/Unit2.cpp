#include "installer/qt/Unit2.h"

#include <QResizeEvent>
#include <QScreen>

#include "installer/qt/BitmapFile.h"
#include "installer/qt/Colors.h"
#include "installer/qt/Fonts.h"

namespace arv {

TForm2* Form2 = nullptr;

namespace {

TLabel* TitleLabel(QWidget* parent, QPoint at, const QColor& color) {
  auto* label = new TLabel(QStringLiteral("Setup"), parent);
  label->setFont(SansFont(35, true, true));
  if (color.isValid()) label->SetFontColor(color);
  label->move(at);
  return label;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Form2"));
  setFont(SansFont(11));
  UseButtonFace(this);
  // Closing the background never ends the installer.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(688, 446);
  setWindowState(Qt::WindowMaximized);

  SmoothGradient1 = new TSmoothGradient(this);
  SmoothGradient1->SetGradientStyle(gsVertical);
  SmoothGradient1->setGeometry(rect());
  // The shadow keeps the window-text colour of the palette.
  Label1 = TitleLabel(this, QPoint(16, 16), QColor());
  Label2 = TitleLabel(this, QPoint(12, 12), clWhite);
  Image1 = new TImage(this);
  Image1->setGeometry(16, 16, 665, 425);
  Image1->SetAutoSize(true);
}

void TForm2::LoadPicture(const std::string& path) {
  Image1->SetPicture(LoadBitmapFile(path));
}

void TForm2::setVisible(bool visible) {
  // Without a window manager nothing acts on the maximised state, so the
  // window takes the work area itself.
  if (visible) {
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
  }
  QWidget::setVisible(visible);
}

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SmoothGradient1->setGeometry(rect());
}

}  // namespace arv
