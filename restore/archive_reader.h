// Reading an archive without restoring it: what `arv list` shows and what
// `arv test` checks. Every block is decoded, so a damaged archive is found
// here just as a restore would find it, without writing a byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace arv {

struct TEntryInfo {
  std::string Name;  // as stored
  std::int32_t Stamp = 0;
  std::int64_t Size = 0;    // decoded bytes over all its parts
  std::int64_t Packed = 0;  // bytes of its data sections as stored
  int Parts = 1;            // data sections: more than one when the file spans volumes
};

struct TArchiveInfo {
  std::string Title;
  std::int32_t TotalSize = 0;
  std::int32_t HeaderValue = 0;
  std::vector<std::string> Volumes;  // the paths read, in order
  std::vector<TEntryInfo> Entries;   // file entries, the file-ID list included
  std::int64_t FileBytes() const;    // the decoded bytes of every entry but the file-ID list
};

// Called when the next volume is not there; true to look again, false to give up.
using TMissingVolume = std::function<bool(const std::string& path)>;

// Reads the archive whose first volume is path. Throws EBackupError for
// anything a restore would stop at: an unreadable header, a wrong magic, a
// volume that ends early, a damaged compressed block, a missing volume.
TArchiveInfo ReadArchive(const std::string& path, const TMissingVolume& missing = {});

}  // namespace arv
