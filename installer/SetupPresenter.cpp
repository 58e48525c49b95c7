#include "installer/SetupPresenter.h"

#include "config/setup_config.h"
#include "installer/Program.h"
#include "installer/SetupTexts.h"

namespace arv {

namespace {

std::string Filled(std::string text, const std::string& value) {
  return text.replace(text.find("%s"), 2, value);
}

}  // namespace

std::string FailureText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

TSetupPresenter::TSetupPresenter(TSetupView& view)
    : BackupFile1(nullptr), TempFile(setup::TTempConfigFile::ForCurrentUser()), FView(view) {
  BackupFile1.SetBackupMode(TBackupMode::bmAll);
  BackupFile1.SetCompressionLevel(TCompressionLevel::clMax);
  BackupFile1.SetRestoreMode(TRestoreMode::rmAll);
  BackupFile1.SetMaxSize(0);
  BackupFile1.SetSetArchiveFlag(true);
  BackupFile1.SetRestoreFullPath(false);
  BackupFile1.SetSaveFileID(true);
  BackupFile1.OnProgress = [this](TObject* s, std::string f, TPercentage p, bool& c) {
    BackupFile1Progress(s, std::move(f), p, c);
  };
  BackupFile1.OnFileRestored = [this](TObject* s, std::string& f, std::unique_ptr<TFileStream>& st) {
    BackupFile1FileRestored(s, f, st);
  };
}

void TSetupPresenter::FormShow() {
  setup::TSetupValues v = setup::LoadSetupValues(ExecutableDirectory() + setup::kConfigFileName, Memo1, TempFile);
  FView.SetBackgroundTitle(v.App);
  FView.SetIntro(std::string(texts::kIntro) + " " + v.App + ".");
  FView.SetDirectory(v.Dir);
  FView.SetMainCaption(v.Title);
  FView.SetProgressCaption(v.Title);
  if (v.Bk == "Grad") FView.ShowBackground();
  if (v.Bk == "Bmp") {
    FView.LoadBackgroundPicture(ExecutableDirectory() + "setup.bmp");
    FView.HideBackgroundTitle();
    FView.ShowBackground();
  }
}

void TSetupPresenter::FormClose() {
  TempFile.Delete();
  RequestEnd(FOutcome == TOutcome::Incomplete ? 1 : 0);
}

void TSetupPresenter::Button2Click() { FView.CloseMain(); }

void TSetupPresenter::Button3Click() {
  std::string dir = FView.Directory();
  if (FView.SelectDirectory(dir)) FView.SetDirectory(dir);
}

void TSetupPresenter::Button1Click() {
  FView.HideMain();  // for good: the run ends the installer
  FView.StartProgress();

  const std::string archive = ExecutableDirectory() + "setup.arv";
  const std::string dir = FView.Directory();  // exactly as typed
  TScopedHost scoped(FView.RestoreHost());
  FInstalling = true;
  FCancelRequested = false;
  FRestoreEnded = false;
  bool ok = false;
  try {
    ok = BackupFile1.Restore(archive, dir);
  } catch (const std::exception& e) {
    FInstalling = false;
    FView.ShowFailure(e.what());
    Finish(TOutcome::Incomplete);
    return;
  }
  FInstalling = false;

  if (ok) {
    Tell(texts::kSetupCompleted, TMsgIcon::None);
    Finish(TOutcome::Completed);
    return;
  }
  if (!FRestoreEnded) {
    // The component reports a missing archive only by its result.
    Tell(Filled(texts::kArchiveMissing, archive), TMsgIcon::Error);
  } else if (BackupFile1.ErrorCode() == 0) {
    // Stopped by the user: the Cancel button, the close box or the disk prompt.
    Tell(texts::kCancelled, TMsgIcon::Warning);
  }
  // After an error code the component's own error box has already waited for OK.
  Finish(TOutcome::Incomplete);
}

void TSetupPresenter::BackupFile1Progress(TObject*, std::string Filename, TPercentage Percent, bool& Continue) {
  const bool finalReport = Filename.empty();
  // The final report says 100 also after an error code or a stop; the bar
  // keeps what the run really reached then.
  if (!finalReport || (Continue && BackupFile1.ErrorCode() == 0)) FView.SetProgress(Percent);
  if (finalReport) FRestoreEnded = true;
  if (FCancelRequested) Continue = false;
}

void TSetupPresenter::BackupFile1FileRestored(TObject*, std::string& Filename, std::unique_ptr<TFileStream>&) {
  FView.SetProgressFile(Filename);
}

void TSetupPresenter::CancelInstall() {
  if (FInstalling) FCancelRequested = true;
}

void TSetupPresenter::Tell(const std::string& text, TMsgIcon icon) {
  FView.MessageDialog(text, ProgramTitle(), icon, TMsgButtons::Ok);
}

void TSetupPresenter::Finish(TOutcome outcome) {
  FOutcome = outcome;
  FView.CloseProgress();
  FView.CloseMain();  // its close handler deletes the temporary copy and ends the application
}

}  // namespace arv
