// Restoring an archive into a folder as the installer does, shown on a
// terminal: what arv extract runs, and the single file's --target.
#pragma once

#include <string>
#include <vector>

#include "base/stream.h"
#include "exit_status.h"
#include "restore/backup.h"

namespace arv::cli {

struct TExtractArgs {
  std::string Archive, Dir;
  TRestoreMode Mode = TRestoreMode::rmAll;
  bool FullPath = false, Events = false, Quiet = false, NoSpaceCheck = false, KeepSetId = false,
       NoDecodeAhead = false, DryRun = false, NoRecord = false;
  std::vector<std::string> Patterns;
  // Where the archive is read from instead of Archive: a section of a larger file.
  TStream* Source = nullptr;
};

// Restores a.Archive (or a.Source) into a.Dir, with a progress line on a
// terminal or event lines, and says on standard error how it ended. The
// status: kExitOk, kExitIncomplete, kExitFailure, or 128 + the signal that stopped it.
int Extract(const TExtractArgs& a);

}  // namespace arv::cli
