/*
 * Compares what a restore still has to write with what its filesystem has free, and words the
 * shortage.
 */
#include "free_space.h"

#include <cstdio>

#include "base/paths.h"

namespace arv {

namespace {

std::string Amount(std::int64_t bytes) {
  char text[64];
  // 1572864 bytes read as "1572864 bytes (1.5 MiB)".
  std::snprintf(text, sizeof text, "%lld bytes (%.1f MiB)", static_cast<long long>(bytes),
                static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

std::string TSpaceShortage::Message() const {
  return "Not enough free space for the installation in \"" + Directory + "\": it needs " + Amount(Needed) +
         " and " + Amount(Available) + " are free.";
}

std::optional<TSpaceShortage> CheckFreeSpace(const TManifestRestore& run, const std::string& dir,
                                             const TSpaceProbe& probe) {
  // The folder may not exist yet, so the space is asked of the nearest one above it that does.
  std::string at = ExistingAncestor(dir, platform::IsDirectory);
  std::optional<platform::TDiskSpace> space;
  if (probe) {
    space = probe(at);
  } else {
    platform::TErrorCode err = 0;
    space = platform::FreeSpace(at, err);
  }
  if (!space) return std::nullopt;
  std::int64_t needed = run.BytesToWrite(dir, space->BlockSize);
  // An exact fit counts as room: 4096 needed with 4096 free is no shortage.
  if (needed <= space->Available) return std::nullopt;
  return TSpaceShortage{dir, needed, space->Available};
}

}  // namespace arv
