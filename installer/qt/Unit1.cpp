/*
 * Builds the main window and carries out the presenter's requests on all three windows. Button
 * clicks, the first show and closing go from Qt into the presenter, which calls back through the
 * view methods to change texts, ask for a directory or drive the progress display. Requests about
 * the background go through the global Form2 and those about progress through Form3, so both must
 * point to live windows before such a request arrives. Strings are converted at this boundary:
 * captions and the directory as UTF-8, exception messages and progress file names in the local
 * 8-bit encoding.
 */
#include "installer/qt/Unit1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QTimer>

#include "installer/qt/Application.h"
#include "installer/qt/Caption.h"
#include "installer/qt/Centring.h"
#include "installer/qt/Colors.h"
#include "installer/qt/Fonts.h"
#include "installer/qt/MessageBoxes.h"
#include "installer/qt/SelectDirectoryDialog.h"
#include "installer/core/SetupTexts.h"
#include "installer/qt/UiResources.h"
#include "installer/qt/Unit2.h"
#include "installer/qt/Unit3.h"

namespace arv {

TForm1* Form1 = nullptr;

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The parent owns the label through Qt's object tree, so nobody deletes it by hand; Button works
// the same way.
QLabel* WrappedLabel(QWidget* parent, const QString& text, const QRect& at) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // the configuration's text is shown as it stands, never as markup
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(at);  // fixed size: what does not fit is cut off at the bottom
  return label;
}

QPushButton* Button(QWidget* parent, const QString& caption, const QRect& at) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(at);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

// Presenter receives this window before the constructor body has run and before FHost, declared
// after it, is built. A view call from the presenter's constructor would therefore find the
// control pointers unset.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      Presenter(*this) {
  InitUiResources();
  Centring = new TFirstShowCentring(*this);
  setWindowTitle(QString::fromUtf8(texts::kDesignCaption));
  setWindowIcon(QIcon(QStringLiteral(":/installer/app_icon.png")));
  setFont(SansFont(11, true));
  UseButtonFace(this);
  setFixedSize(ClientWidth, ClientHeight);

  Image1 = new TImage(this);
  Image1->setGeometry(16, 16, 33, 33);
  Image1->SetPicture(QImage(QStringLiteral(":/installer/app_icon.png")));
  Label1 = WrappedLabel(this, QString::fromUtf8(texts::kIntro), QRect(56, 16, 241, 49));
  Label2 = WrappedLabel(this, QString::fromUtf8(texts::kChooseDirectory), QRect(56, 72, 241, 41));
  Button1 = Button(this, QString::fromUtf8(texts::kFullInstall), QRect(344, 16, 83, 25));
  Button2 = Button(this, QString::fromUtf8(texts::kExitInstall), QRect(344, 48, 83, 25));
  Edit1 = new QLineEdit(QStringLiteral("/"), this);  // a drive's root, as the design text "c:\" was
  Edit1->setGeometry(72, 120, 177, 21);
  Edit1->setFont(SansFont(11));
  Button3 = Button(this, QString::fromUtf8(texts::kBrowse), QRect(257, 120, 18, 21));
  Button3->setFont(SansFont(11));
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Edit1);
  setTabOrder(Edit1, Button3);
  // Enter presses a button only when it has the focus; there is no default button.
  for (QPushButton* b : {Button1, Button2, Button3}) b->installEventFilter(this);

  connect(Button1, &QPushButton::clicked, this, [this] {
    // Qt does not support exceptions passing through its signal delivery, so a failure is caught
    // here and displayed.
    try {
      Button1Click();
    } catch (const std::exception& e) {
      arv::ShowFailure(QString::fromLocal8Bit(e.what()));
    }
  });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  Button1->setFocus();
}

// Centring comes first so that the window appears in its final place instead of jumping there.
void TForm1::setVisible(bool visible) {
  if (visible) Centring->Place();
  QWidget::setVisible(visible);
}

void TForm1::showEvent(QShowEvent* event) {
  // FShown is set before FormShow runs, so hiding and showing the window again never repeats it,
  // even when it threw.
  if (!FShown) {
    FShown = true;
    try {
      FormShow();
    } catch (const std::exception& e) {
      // Shown once the main window is on screen, as a failure that left the handler.
      QString message = QString::fromLocal8Bit(e.what());
      // The lambda holds its own copy of the message, because e is gone when the timer fires. With
      // this as context, the call is dropped if the window is destroyed first.
      QTimer::singleShot(0, this, [message] { arv::ShowFailure(message); });
    }
  }
  QWidget::showEvent(event);
  Button1->setFocus();
}

// CloseMain also arrives here through close(), so the presenter's FormClose runs whether the user
// or the presenter closes the window.
void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A button's accelerator presses it at once, as the system's own buttons
  // do: Qt would first show the button held down for a tenth of a second.
  if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    if (auto* b = qobject_cast<QPushButton*>(watched)) {
      b->click();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (auto* b = qobject_cast<QPushButton*>(watched)) {
        b->click();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::SetMainCaption(const std::string& text) { SetCaption(*this, Text(text)); }
void TForm1::SetIntro(const std::string& text) { Label1->setText(Text(text)); }
std::string TForm1::Directory() { return Edit1->text().toStdString(); }
void TForm1::SetDirectory(const std::string& text) { Edit1->setText(Text(text)); }

// dir is written only after OK; on cancel it keeps its old value.
bool TForm1::SelectDirectory(std::string& dir) {
  QString chosen = Text(dir);
  if (!arv::SelectDirectory(chosen, this)) return false;
  dir = chosen.toStdString();
  return true;
}

void TForm1::HideMain() { hide(); }
void TForm1::CloseMain() { close(); }

void TForm1::SetBackgroundTitle(const std::string& text) {
  // Shadow and title are separate labels, so both must get the same text.
  Form2->Label1->SetCaption(Text(text));
  Form2->Label2->SetCaption(Text(text));
}

void TForm1::LoadBackgroundPicture(const std::string& path) { Form2->LoadPicture(path); }

void TForm1::HideBackgroundTitle() {
  Form2->Label1->hide();
  Form2->Label2->hide();
}

void TForm1::ShowBackground() { Form2->show(); }
void TForm1::SetProgressCaption(const std::string& text) { SetCaption(*Form3, Text(text)); }

// Resets the gauge and file name before showing the window, so a second install does not open with
// the first one's values. SetCaption also discards a deferred name still waiting.
void TForm1::StartProgress() {
  Form3->Gauge1->SetProgress(0);
  Form3->Label3->SetCaption(QString::fromUtf8(texts::kNoFileYet));
  Form3->OnClose = [this] { CancelInstall(); };
  // Each install comes through here; UniqueConnection keeps a second one from making a single
  // click cancel twice. It needs a member function pointer, as Qt cannot compare lambdas.
  QObject::connect(Form3->Button1, &QPushButton::clicked, this, &TForm1::CancelInstall, Qt::UniqueConnection);
  Form3->show();
}

void TForm1::SetProgress(int percent) { Form3->Gauge1->SetProgress(percent); }

void TForm1::SetProgressFile(const std::string& path) {
  Form3->Label3->SetCaptionDeferred(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
}

void TForm1::CloseProgress() { Form3->close(); }

TMsgResult TForm1::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                                 TMsgButtons buttons) {
  // The same host that RestoreHost hands out, so the presenter's and the restore component's boxes
  // take one path.
  return FHost.MessageDialog(text, caption, icon, buttons);
}

void TForm1::ShowFailure(const std::string& message) { arv::ShowFailure(QString::fromLocal8Bit(message.c_str())); }

}  // namespace arv
