/*
 * Builds the fixed-size progress window and leaves the install logic to its owner, who fills
 * Label3 and Gauge1, connects Button1 and sets OnClose. Closing runs OnClose and then only hides
 * the window, so the same object can be shown again.
 */
#include "installer/qt/Unit3.h"

#include <QCloseEvent>

#include "installer/qt/Centring.h"
#include "installer/qt/Colors.h"
#include "installer/qt/Fonts.h"
#include "installer/qt/UiResources.h"

namespace arv {

TForm3* Form3 = nullptr;

namespace {

TLabel* AddLabel(QWidget* parent, const QString& caption, QPoint at) {
  auto* label = new TLabel(caption, parent);
  label->move(at);
  return label;
}

}  // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  InitUiResources();
  Centring = new TFirstShowCentring(*this);
  setWindowTitle(QStringLiteral("Title*"));
  setFont(SansFont(11, true));
  UseButtonFace(this);
  // Closing this window must not count as closing the last one, which could let Qt end the
  // program.
  setAttribute(Qt::WA_QuitOnClose, false);
  move(192, 116);
  setFixedSize(ClientWidth, ClientHeight);

  Image1 = new TImage(this);
  Image1->setGeometry(16, 16, 33, 33);
  Image1->SetPicture(QImage(QStringLiteral(":/installer/progress.bmp")));

  Label1 = AddLabel(this, QStringLiteral("Extracting..."), QPoint(64, 16));
  Label2 = AddLabel(this, QStringLiteral("File:"), QPoint(64, 34));
  Label3 = AddLabel(this, QStringLiteral("*"), QPoint(94, 34));
  Label3->setFont(SansFont(11));
  Label4 = AddLabel(this, QStringLiteral("Completed:"), QPoint(64, 80));

  Panel1 = new TPanel(QStringLiteral("Panel1"), this);
  // The panel's 225 by 19 leave 221 by 15 inside, 2 pixels going to the edge on each side.
  Panel1->setGeometry(136, 80, 225, 19);
  // One pixel wider and taller than the panel's inside: the edge hides the
  // gauge's last column and row.
  Gauge1 = new TGauge(Panel1->ClientArea());
  Gauge1->setGeometry(0, 0, 222, 16);
  Gauge1->setFont(SansFont(11));
  Gauge1->SetForeColor(clNavy);

  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setGeometry(376, 16, 91, 22);
  Button1->setAutoDefault(false);
}

void TForm3::setVisible(bool visible) {
  if (visible) Centring->Place();
  QWidget::setVisible(visible);
}

void TForm3::closeEvent(QCloseEvent* event) {
  // Calling an empty std::function throws, so the test lets a window without a handler simply
  // hide.
  if (OnClose) OnClose();
  // Accepting a close of a window that is not deleted on close only hides it.
  event->accept();
}

}  // namespace arv
