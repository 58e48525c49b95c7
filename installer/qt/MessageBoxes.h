// The installer's modal boxes: its own message dialogs (the restore
// component's prompts and error boxes, the completion box) and the failure
// display. Tests script the answers instead of showing the boxes.
#pragma once

#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace arv {

struct TShownMessage {
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
  bool ClosedByItself;  // opened after the end was requested
  bool FailureDisplay;
};

// A message dialog of the installer's own. Once the end of the application
// has been requested it closes at once, answering Cancel (or OK when that is
// its only button). OK is the default; Escape and the close box answer Cancel.
QMessageBox::StandardButton ShowMessageDialog(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons);

// The failure display: the failure's message with a full stop added when its
// last character comes after "." in the character set, the application title
// as caption, the error icon and one OK button. It always waits for the user.
void ShowFailure(const QString& message);
QString FailureText(const QString& message);

// The box Run shows for message, not yet shown: plain text, OK as the default
// button, centred on the desktop with its frame when it appears.
std::unique_ptr<QMessageBox> MakeMessageBox(const TShownMessage& message);

// Scripting for tests: while answers are queued no box is shown; each box
// takes the next answer (OK when the queue runs dry) and is recorded.
class TMessageScript {
 public:
  TMessageScript();
  ~TMessageScript();
  TMessageScript(const TMessageScript&) = delete;
  TMessageScript& operator=(const TMessageScript&) = delete;
  void Answer(QMessageBox::StandardButton button) { Answers.push_back(button); }

  std::deque<QMessageBox::StandardButton> Answers;
  std::vector<TShownMessage> Shown;
  // Runs as each box is recorded, while it would be on screen.
  std::function<void(const TShownMessage&)> OnShown;
};

}  // namespace arv
