/*
 * Builds and runs modal message boxes, or hands them to a test script while one is registered.
 * Both entry points describe the box as a TShownMessage, which the script records and
 * MakeMessageBox turns into a widget. ShowMessageDialog settles the answer itself once the end has
 * been requested, whereas ShowFailure goes straight to Run and so still waits.
 */
#include "installer/qt/MessageBoxes.h"

#include "installer/core/SetupPresenter.h"

#include "installer/qt/Application.h"
#include "installer/qt/Caption.h"
#include "installer/qt/Centring.h"

namespace arv {

namespace {

// Centred on the desktop with its frame once its size is final, which is
// only when it is shown.
class TCentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    CentreOnDesktop(*this);
  }
};

// The registered TMessageScript, or null when boxes are really shown. There is room for one: a
// second would replace the first, and the end of either clears it.
TMessageScript* script = nullptr;

QMessageBox::StandardButton Scripted(const TShownMessage& message) {
  script->Shown.push_back(message);
  if (script->OnShown) script->OnShown(message);
  // A box that closes by itself uses up no queued answer.
  if (message.ClosedByItself) return QMessageBox::Cancel;
  if (script->Answers.empty()) return QMessageBox::Ok;
  auto answer = script->Answers.front();
  script->Answers.pop_front();
  return answer;
}

QMessageBox::StandardButton Run(const TShownMessage& message) {
  if (script) return Scripted(message);
  int result = MakeMessageBox(message)->exec();
  return result == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const TShownMessage& message) {
  auto box = std::make_unique<TCentredMessageBox>(message.Icon, CaptionFor(message.Caption), message.Text,
                                                  message.Buttons);
  // Messages carry paths and configured names, never markup.
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::Ok);
  // A box with OK alone takes Escape as OK, so that Escape is not reported as a Cancel the box
  // never offered.
  box->setEscapeButton(message.Buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok);
  return box;
}

TMessageScript::TMessageScript() { script = this; }
TMessageScript::~TMessageScript() { script = nullptr; }

QMessageBox::StandardButton ShowMessageDialog(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons) {
  TShownMessage message{text, caption, icon, buttons, EndRequested(), false};
  if (message.ClosedByItself) {
    if (script) Scripted(message);
    return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok;
  }
  return Run(message);
}

QString FailureText(const QString& message) {
  // The std::string argument selects the core's overload, so this does not call itself.
  return QString::fromLocal8Bit(arv::FailureText(message.toLocal8Bit().toStdString()));
}

void ShowFailure(const QString& message) {
  Run({FailureText(message), ApplicationTitle(), QMessageBox::Critical, QMessageBox::Ok, false, true});
}

}  // namespace arv
