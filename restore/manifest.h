// Reading the manifest of an archive before anything is restored: our writer
// stores it as the file-ID list, the first entry of the first volume.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/manifest_text.h"
#include "base/stream.h"
#include "restore/archive_check.h"

namespace arv {

struct TArchiveManifest {
  std::int32_t TotalSize = 0;  // the header's: the bytes a complete restore writes
  // Nothing for an archive without a manifest: its first entry is a file, or a
  // file-ID list that holds something else (an earlier writer's list).
  std::optional<TManifest> Items;
  // Set when the archive has a file-ID list that is not a manifest of ours:
  // what to warn of. The restore then goes on as for an archive without one.
  std::string PassedOver;
};

// The header and manifest of the archive whose first volume is path; nothing
// when there is no file at path (a restore reports that itself). Reads no
// further than the first entry. Throws EArchiveError: "Cannot read archive"
// for an unreadable header, and a message that says what is wrong for a
// damaged manifest, which would misplace the files if it were trusted.
std::optional<TArchiveManifest> ReadManifest(const std::string& path);
// The same from an archive in a stream, read from where the stream stands.
std::optional<TArchiveManifest> ReadManifest(TStream& source);

// A whole archive read as `arv list` and `arv test` read it, with its manifest.
struct TCheckedArchive {
  TArchiveInfo Info;
  std::optional<TManifest> Manifest;
  // The file entries (indexes into Info.Entries) that stand for the manifest's
  // file items, in the same order; filled when there is a manifest.
  std::vector<std::size_t> FileEntries;
  // The manifest's paths of the files whose content is not what was packed.
  std::vector<std::string> Damaged;
};

// Reads the archive whose first volume is path through all its volumes
// (CheckEntries) and checks every file's content against the manifest's digest.
// Throws as CheckEntries does, and EArchiveError for a damaged manifest or one
// whose files are not the archive's.
TCheckedArchive CheckArchive(const std::string& path, const TMissingVolume& missing = {});

}  // namespace arv
