// The installer without its toolkit: what happens when the main window is
// first shown, when a button is pressed, while the archive is restored and
// when the installer ends. Each front end (Qt, Win32) builds the windows,
// implements TSetupView over them, and calls these handlers from its events.
#pragma once

#include <memory>
#include <string>

#include "config/line_buffer.h"
#include "config/temp_config_file.h"
#include "installer/core/SetupView.h"
#include "restore/backup.h"
#include "restore/free_space.h"

namespace arv {

// The failure display's text: message with a full stop added when its last
// byte comes after "." in the character set.
std::string FailureText(const std::string& message);

class TManifestAhead;  // installer/core/ArchiveSource.h

class TSetupPresenter {
 public:
  explicit TSetupPresenter(TSetupView& view);
  ~TSetupPresenter();
  TSetupPresenter(const TSetupPresenter&) = delete;
  TSetupPresenter& operator=(const TSetupPresenter&) = delete;

  TBackupFile BackupFile1;
  // Asks the target's filesystem for its space before an install; empty: the
  // system's own answer (tests give theirs).
  TSpaceProbe SpaceProbe;
  setup::TLineBuffer Memo1;  // carries the inflated configuration to its temporary copy
  setup::TTempConfigFile TempFile;

  // The main window's first show: the configuration applied to the three
  // windows. Throws what loading the configuration or the picture throws;
  // the front end shows it in the failure display once the window is up.
  void FormShow();
  // The main window closing, by any means: the temporary copy goes and the
  // application is asked to end, with kExitInstalled after a complete
  // install, kExitIncomplete after any other, and kExitNothingStarted when
  // none ran (Exit Install, the close box, Alt+F4).
  void FormClose();
  // "&Full Install": the install run, to its end; every way out ends the installer.
  void Button1Click();
  // "E&xit Install".
  void Button2Click();
  // "...": the directory dialog.
  void Button3Click();

  void BackupFile1Progress(TObject* Sender, std::string Filename, TPercentage Percent, bool& Continue);
  void BackupFile1FileRestored(TObject* Sender, std::string& Filename, std::unique_ptr<TFileStream>& Stream);

  // Asks a running install to stop after the current block (the progress
  // window's Cancel button and close box); nothing when none runs.
  void CancelInstall();

 private:
  // How the install run ended, for the process's exit status.
  enum class TOutcome { None, Completed, Incomplete };
  void Finish(TOutcome outcome);
  void Tell(const std::string& text, TMsgIcon icon);
  // Whether the install fits the target's filesystem; the user is told when not.

  TSetupView& FView;
  // The archive's manifest, read while the main window waits for the user.
  std::unique_ptr<TManifestAhead> FManifestAhead;
  bool FInstalling = false;
  bool FCancelRequested = false;
  TOutcome FOutcome = TOutcome::None;
};

}  // namespace arv
