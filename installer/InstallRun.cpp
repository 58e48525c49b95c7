// The install run of the main window: "&Full Install", the restore
// component's events, and how the installer ends.
#include <memory>

#include "installer/Application.h"
#include "installer/ArchiveSource.h"
#include "installer/MessageBoxes.h"
#include "installer/QtHost.h"
#include "installer/Unit1.h"
#include "installer/Unit3.h"
#include "base/paths.h"
#include "restore/free_space.h"
#include "restore/manifest.h"
#include "restore/manifest_restore.h"

namespace arv {

void TForm1::Button1Click() {
  std::string archive = ExecutableDirectory() + "setup.arv";
  // As typed, but for a leading "~", which on Linux means the home directory.
  std::string dir = ExpandHome(Edit1->text().toUtf8().toStdString());
  std::unique_ptr<TProductArchive> product;
  std::optional<TArchiveManifest> manifest;
  try {
    product = std::make_unique<TProductArchive>(BackupFile1, archive);
    manifest = product->ReadManifest();
  } catch (const std::exception& e) {
    hide();
    ShowFailure(QString::fromUtf8(e.what()));
    Finish(TOutcome::Incomplete);
    return;
  }
  TManifestRestore tree(BackupFile1, std::move(manifest));
  if (auto shortage = CheckFreeSpace(tree, dir)) {
    // The main window stays, so that the user can choose another directory.
    ShowMessageDialog(QString::fromUtf8(shortage->Message() + " Choose another directory, or make room."),
                      ApplicationTitle(), QMessageBox::Warning, QMessageBox::Ok);
    return;
  }

  hide();  // for good: the run ends the installer
  Form3->Gauge1->SetProgress(0);
  Form3->Label3->SetCaption(QStringLiteral("*"));
  Form3->OnClose = [this] { CancelInstall(); };
  QObject::connect(Form3->Button1, &QPushButton::clicked, this, &TForm1::CancelInstall, Qt::UniqueConnection);
  Form3->show();

  TQtHost host;
  TScopedHost scoped(host);
  FInstalling = true;
  FCancelRequested = false;
  FRestoreEnded = false;
  bool ok = false;
  try {
    ok = tree.Restore(product->Name(), dir);
  } catch (const std::exception& e) {
    FInstalling = false;
    ShowFailure(QString::fromLocal8Bit(e.what()));
    Finish(TOutcome::Incomplete);
    return;
  }
  FInstalling = false;

  if (ok) {
    ShowMessageDialog(QStringLiteral("Setup Completed!"), ApplicationTitle(), QMessageBox::NoIcon, QMessageBox::Ok);
    Finish(TOutcome::Completed);
    return;
  }
  if (!FRestoreEnded) {
    // The component reports a missing archive only by its result.
    ShowMessageDialog(QStringLiteral("The installation archive \"%1\" was not found. Nothing was installed.")
                          .arg(QString::fromLocal8Bit(archive.c_str())),
                      ApplicationTitle(), QMessageBox::Critical, QMessageBox::Ok);
  } else if (!tree.ErrorDetail().empty()) {
    ShowMessageDialog(QStringLiteral("Every file was installed, but the installation is not complete: %1")
                          .arg(QString::fromUtf8(tree.ErrorDetail())),
                      ApplicationTitle(), QMessageBox::Critical, QMessageBox::Ok);
  } else if (BackupFile1.ErrorCode() == 0) {
    // Stopped by the user: the Cancel button, the close box or the disk prompt.
    ShowMessageDialog(QStringLiteral("The installation was cancelled before its end. "
                                     "Some files were not installed."),
                      ApplicationTitle(), QMessageBox::Warning, QMessageBox::Ok);
  }
  // After an error code the component's own error box has already waited for OK.
  Finish(TOutcome::Incomplete);
}

void TForm1::BackupFile1Progress(TObject*, std::string Filename, TPercentage Percent, bool& Continue) {
  const bool finalReport = Filename.empty();
  // The final report says 100 also after an error code or a stop; the bar
  // keeps what the run really reached then.
  if (!finalReport || (Continue && BackupFile1.ErrorCode() == 0)) Form3->Gauge1->SetProgress(Percent);
  if (finalReport) FRestoreEnded = true;
  if (FCancelRequested) Continue = false;
}

void TForm1::BackupFile1FileRestored(TObject*, std::string& Filename, std::unique_ptr<TFileStream>&) {
  Form3->Label3->SetCaptionDeferred(QString::fromLocal8Bit(Filename.data(), static_cast<qsizetype>(Filename.size())));
}

void TForm1::CancelInstall() {
  if (FInstalling) FCancelRequested = true;
}

void TForm1::Finish(TOutcome outcome) {
  FOutcome = outcome;
  Form3->close();
  close();  // the main window: its close handler deletes the temporary copy and ends the application
}

}  // namespace arv
