// What the installer's presenter asks of a front end: the three windows as
// the handlers see them, the boxes, and the restore component's host. Text is
// UTF-8 throughout; each front end converts at its toolkit's door.
#pragma once

#include <string>

#include "restore/host.h"

namespace arv {

class TSetupView {
 public:
  virtual ~TSetupView() = default;

  // The main window.
  virtual void SetMainCaption(const std::string& text) = 0;
  virtual void SetIntro(const std::string& text) = 0;  // Label1
  virtual std::string Directory() = 0;                  // Edit1, exactly as typed
  virtual void SetDirectory(const std::string& text) = 0;
  // The directory dialog, opened for the text dir: true, with dir replaced by
  // the directory chosen, when the user leaves it with OK.
  virtual bool SelectDirectory(std::string& dir) = 0;
  virtual void HideMain() = 0;
  // Closes the main window even while it is hidden; the front end's close
  // handler then runs the presenter's FormClose.
  virtual void CloseMain() = 0;

  // The background window.
  virtual void SetBackgroundTitle(const std::string& text) = 0;  // both title labels
  // Shows the Windows bitmap at path in the picture; throws the picture's
  // failures (EFOpenError, EInvalidGraphic, EReadError). A zero-byte file is
  // an empty picture.
  virtual void LoadBackgroundPicture(const std::string& path) = 0;
  virtual void HideBackgroundTitle() = 0;
  virtual void ShowBackground() = 0;

  // The progress window.
  virtual void SetProgressCaption(const std::string& text) = 0;
  // Shows it, centred the first time, with the gauge at 0% and no file yet.
  virtual void StartProgress() = 0;
  virtual void SetProgress(int percent) = 0;                 // Gauge1, redrawn at once when it changes
  virtual void SetProgressFile(const std::string& path) = 0;  // Label3, repainted with the next messages
  virtual void CloseProgress() = 0;                           // hides it

  // The installer's own message box: it closes at once with Cancel (OK when
  // that is its only button) once the end of the application was requested.
  virtual TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                                   TMsgButtons buttons) = 0;
  // The failure display for a failure with this message: FailureText(message)
  // with the application title as caption and the error icon. It always
  // waits for the user.
  virtual void ShowFailure(const std::string& message) = 0;
  // The host the restore component talks to while an install runs.
  virtual THost& RestoreHost() = 0;
};

}  // namespace arv
