#include "installer/core/SetupPresenter.h"

#include "base/paths.h"
#include "base/text_encoding.h"
#include "config/setup_config.h"
#include "installer/core/ArchiveSource.h"
#include "installer/core/Program.h"
#include "installer/core/SetupTexts.h"
#include "restore/free_space.h"
#include "restore/install_run.h"
#include "restore/manifest_restore.h"

namespace arv {

namespace {

std::string Filled(std::string text, const std::string& value) {
  return text.replace(text.find("%s"), 2, value);
}

// The configuration's text is Windows-1252 (or UTF-8 someone wrote by hand).
std::string FromBytes(const std::string& s) { return Utf8OrWindows1252ToUtf8(s); }

// The directory as the user means it: as typed, but for a leading "~", which
// on Linux means the home directory (on Windows it is a name like any other).
std::string TargetDirectory(const std::string& typed) {
  return kNativePathStyle == TPathStyle::Posix ? ExpandHome(typed) : typed;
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
  // The handlers move the bar and show the last file; nothing of the window
  // looks at the installed files while the install runs.
  BackupFile1.NamesBehind = true;
  BackupFile1.OnProgress = [this](TObject* s, std::string f, TPercentage p, bool& c) {
    BackupFile1Progress(s, std::move(f), p, c);
  };
  BackupFile1.OnFileRestored = [this](TObject* s, std::string& f, std::unique_ptr<TFileStream>& st) {
    BackupFile1FileRestored(s, f, st);
  };
}

TSetupPresenter::~TSetupPresenter() = default;

void TSetupPresenter::FormShow() {
  setup::TSetupValues v = setup::LoadSetupValues(ExecutableDirectory() + setup::kConfigFileName, Memo1, TempFile);
  const std::string app = FromBytes(v.App), title = FromBytes(v.Title);
  FView.SetBackgroundTitle(app);
  FView.SetIntro(std::string(texts::kIntro) + " " + app + ".");
  FView.SetDirectory(FromBytes(v.Dir));
  FView.SetMainCaption(title);
  FView.SetProgressCaption(title);
  if (v.Bk == "Grad") FView.ShowBackground();
  if (v.Bk == "Bmp") {
    FView.LoadBackgroundPicture(ExecutableDirectory() + "setup.bmp");
    FView.HideBackgroundTitle();
    FView.ShowBackground();
  }
  FManifestAhead = std::make_unique<TManifestAhead>(ExecutableDirectory() + "setup.arv");
}

void TSetupPresenter::FormClose() {
  TempFile.Delete();
  switch (FOutcome) {
    case TOutcome::Completed: RequestEnd(kExitInstalled); break;
    case TOutcome::Incomplete: RequestEnd(kExitIncomplete); break;
    case TOutcome::None: RequestEnd(kExitNothingStarted); break;
  }
}

void TSetupPresenter::Button2Click() { FView.CloseMain(); }

void TSetupPresenter::Button3Click() {
  std::string dir = FView.Directory();
  if (FView.SelectDirectory(dir)) FView.SetDirectory(dir);
}

void TSetupPresenter::Button1Click() {
  const std::string archive = ExecutableDirectory() + "setup.arv";
  const std::string dir = TargetDirectory(FView.Directory());
  std::unique_ptr<TProductArchive> product;
  std::optional<TArchiveManifest> manifest;
  try {
    product = std::make_unique<TProductArchive>(BackupFile1, archive);
    std::unique_ptr<TManifestAhead> ahead = std::move(FManifestAhead);
    manifest = ahead && product->Name() == archive ? ahead->Take() : product->ReadManifest();
  } catch (const std::exception& e) {
    // The archive's header is the restore's first read: to the user the
    // install has started, and the progress window stays as it stood.
    FView.HideMain();
    FView.StartProgress();
    FView.ShowFailure(e.what());
    Finish(TOutcome::Incomplete);
    return;
  }
  TInstallRun run(BackupFile1, std::move(manifest), {.StopRequested = [this] { return FCancelRequested; }});
  if (auto refused = run.CheckRoom(dir, SpaceProbe)) {
    // The main window stays, so that the user can choose another directory.
    Tell(refused->ReadOnly ? Filled(texts::kReadOnly, dir) : refused->Shortage->Message() + texts::kMakeRoom,
         TMsgIcon::Warning);
    return;
  }

  FView.HideMain();  // for good: the run ends the installer
  FView.StartProgress();
  TScopedHost scoped(FView.RestoreHost());
  FInstalling = true;
  FCancelRequested = false;
  TInstallOutcome outcome = run.Run(product->Name(), dir);
  FInstalling = false;

  switch (outcome.Ending) {
    case TInstallEnding::Complete:
      Tell(texts::kSetupCompleted, TMsgIcon::None);
      Finish(TOutcome::Completed);
      return;
    case TInstallEnding::NoArchive:
      Tell(Filled(texts::kArchiveMissing, archive), TMsgIcon::Error);
      break;
    case TInstallEnding::Stopped:
      // By the user: the Cancel button, the close box or the disk prompt.
      Tell(texts::kCancelled, TMsgIcon::Warning);
      break;
    case TInstallEnding::Failed:
    case TInstallEnding::TooLittleSpace:
      if (outcome.Raised)
        FView.ShowFailure(outcome.Reason);
      else if (outcome.ErrorCode == 0)
        Tell(Filled(texts::kNotComplete, outcome.Reason), TMsgIcon::Error);
      // After an error code the component's own error box has already waited for OK.
      break;
  }
  Finish(TOutcome::Incomplete);
}

void TSetupPresenter::BackupFile1Progress(TObject*, std::string Filename, TPercentage Percent, bool& Continue) {
  const bool finalReport = Filename.empty();
  // The final report says 100 also after an error code or a stop; the bar
  // keeps what the run really reached then.
  if (!finalReport || (Continue && BackupFile1.ErrorCode() == 0)) FView.SetProgress(Percent);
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
