// One install run, whoever shows it: the installer's presenter (on both front
// ends) and `arv extract` restore through it, and each shows its one outcome
// in its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "restore/backup.h"
#include "restore/free_space.h"
#include "restore/manifest_restore.h"

namespace arv {

enum class TInstallEnding {
  Complete,        // every item placed and on the disk
  Failed,          // an item or the archive failed: Item and Reason say which and why
  Stopped,         // Cancel, Ctrl-C, a disk prompt cancelled, a volume that did not come
  TooLittleSpace,  // refused before anything was written
  NoArchive,       // the first volume is not there
};

struct TInstallOutcome {
  TInstallEnding Ending = TInstallEnding::Failed;
  // Failed: the component's error code (it has shown or reported it through
  // its own error event), or 0 when the archive failed as a whole (Raised)
  // or the tree could not be finished after every file.
  std::int32_t ErrorCode = 0;
  bool Raised = false;
  std::string Item;    // the file that failed, when one did
  std::string Reason;  // why, naming what it is about
  // TooLittleSpace: the shortage, or a filesystem mounted read-only.
  std::optional<TSpaceShortage> Shortage;
  bool ReadOnly = false;
};

class TInstallRun {
 public:
  // manifest: what ReadManifest found (nothing restores as the component always does).
  TInstallRun(TBackupFile& component, std::optional<TArchiveManifest> manifest, TTreeOptions options = {});

  // Asked before anything is written: an outcome of TooLittleSpace when the
  // filesystem of dir cannot take the install, nothing when it can (or when
  // its space cannot be learnt: the restore then reports a full disk itself).
  std::optional<TInstallOutcome> CheckRoom(const std::string& dir, const TSpaceProbe& probe = {}) const;

  // Restores archiveName into dir. Failures are outcomes, never thrown.
  TInstallOutcome Run(const std::string& archiveName, const std::string& dir);

  const TManifestRestore& Tree() const { return FTree; }

 private:
  TBackupFile& FComponent;
  TManifestRestore FTree;
};

}  // namespace arv
