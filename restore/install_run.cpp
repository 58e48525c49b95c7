/*
 * Wraps one restore so that its result comes back as a value. CheckRoom turns a shortage or a
 * read-only filesystem into an outcome; Run hooks the component's progress event, restores through
 * the tree, then sorts the result into one ending. The component is held by reference and must
 * outlive the run.
 */
#include "install_run.h"

#include <exception>
#include <utility>

namespace arv {

TInstallRun::TInstallRun(TBackupFile& component, std::optional<TArchiveManifest> manifest, TTreeOptions options)
    : FComponent(component), FTree(component, std::move(manifest), std::move(options)) {}

std::optional<TInstallOutcome> TInstallRun::CheckRoom(const std::string& dir, const TSpaceProbe& probe) const {
  bool readOnly = false;
  // CheckFreeSpace returns only a shortage, so the read-only flag is picked up as each answer
  // passes through; a later answer replaces an earlier one.
  auto shortage = CheckFreeSpace(FTree, dir, [&](const std::string& at) {
    platform::TErrorCode err = 0;
    auto space = probe ? probe(at) : platform::FreeSpace(at, err);
    readOnly = space && space->ReadOnly;
    return space;
  });
  if (!readOnly && !shortage) return std::nullopt;
  TInstallOutcome outcome;
  outcome.Ending = TInstallEnding::TooLittleSpace;
  outcome.ReadOnly = readOnly;
  outcome.Shortage = shortage;
  return outcome;
}

TInstallOutcome TInstallRun::Run(const std::string& archiveName, const std::string& dir) {
  // The component reports a missing first volume only by its result: the
  // final progress report tells a run that began.
  bool began = false;
  TProgressEvent caller = FComponent.OnProgress;
  FComponent.OnProgress = [&](TObject* sender, std::string file, TPercentage percent, bool& go) {
    if (file.empty()) began = true;
    if (caller) caller(sender, std::move(file), percent, go);
  };
  // Declared after caller and began, so destroyed before them: on every exit the component has its
  // own handler back before the locals its temporary one refers to are gone.
  struct TPutBack {
    TBackupFile& Component;
    TProgressEvent& Handler;
    ~TPutBack() { Component.OnProgress = std::move(Handler); }
  } putBack{FComponent, caller};

  TInstallOutcome outcome;
  try {
    if (FTree.Restore(archiveName, dir)) {
      outcome.Ending = TInstallEnding::Complete;
      return outcome;
    }
  } catch (const std::exception& e) {
    outcome.Raised = true;
    outcome.Reason = e.what();
    return outcome;
  }
  // Ending starts as Failed, so the two middle branches only add their reasons. Stopped is what
  // remains when neither the component nor the tree names an error.
  if (!began) {
    outcome.Ending = TInstallEnding::NoArchive;
  } else if (FComponent.ErrorCode() != 0) {
    outcome.ErrorCode = FComponent.ErrorCode();
    outcome.Item = FComponent.CurrentFile();
    outcome.Reason = FComponent.ErrorDetail();
  } else if (!FTree.ErrorDetail().empty()) {
    outcome.Reason = FTree.ErrorDetail();
  } else {
    outcome.Ending = TInstallEnding::Stopped;
  }
  return outcome;
}

}  // namespace arv
