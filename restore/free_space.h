// Whether the target's filesystem has room for a restore, asked before the
// first byte is written: a restore that stops with a full disk leaves a
// product half installed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/platform.h"
#include "restore/manifest_restore.h"

namespace arv {

struct TSpaceShortage {
  std::string Directory;       // the restore directory as given
  std::int64_t Needed = 0;     // bytes still to be written
  std::int64_t Available = 0;  // bytes free for this user
  // "Not enough free space for the installation in "DIR": it needs ... and ... are free."
  std::string Message() const;
};

// Asks the filesystem of a path for its space; platform::FreeSpace, or a test's own.
using TSpaceProbe = std::function<std::optional<platform::TDiskSpace>(const std::string& path)>;

// A shortage when the restore of run into dir would not fit. dir need not
// exist: the filesystem of its nearest existing ancestor is asked (an empty
// dir stands for the root). Nothing when there is room, or when the free space
// cannot be learnt: the restore then reports a full disk itself.
std::optional<TSpaceShortage> CheckFreeSpace(const TManifestRestore& run, const std::string& dir,
                                             const TSpaceProbe& probe = {});

}  // namespace arv
