// Reading an archive without restoring it: what `arv list` shows and what
// `arv test` checks. Every block a restore would write is decoded, under the
// same rules, so an archive fails here exactly where a restore would fail,
// without a byte being written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace arv {

struct TEntryInfo {
  std::string Name;  // as stored
  std::int32_t Stamp = 0;
  std::int64_t Size = 0;  // decoded bytes over all its parts
  int Parts = 1;          // data sections: more than one when the file spans volumes
  std::size_t Index = 0;  // its place among the entries
};

struct TArchiveInfo {
  std::string Title;
  std::int32_t TotalSize = 0;
  std::vector<std::string> Volumes;  // the paths read, in order
  std::vector<TEntryInfo> Entries;   // file entries, the file-ID list included
  // What a restore passes over in silence but a reader should hear of: a
  // damaged file-ID list, which no restore ever decodes.
  std::vector<std::string> Warnings;
  std::int64_t FileBytes() const;  // the decoded bytes of every entry but the file-ID list
};

// The next volume is not there and nobody fetched it: what was read before it
// comes with the failure, so that a lister can still show it.
class EMissingVolume : public EArchiveError {
 public:
  EMissingVolume(std::string path, TArchiveInfo partial);
  const std::string& Path() const { return FPath; }
  const TArchiveInfo& Partial() const { return FPartial; }

 private:
  std::string FPath;
  TArchiveInfo FPartial;
};

// Called when the next volume is not there; true to look again, false to give up.
using TMissingVolume = std::function<bool(const std::string& path)>;
// Called with each piece of an entry's decoded content, in order.
using TEntryData = std::function<void(const TEntryInfo& entry, const unsigned char* data, std::size_t size)>;

// Reads the archive whose first volume is path. Throws EBackupError for
// anything that would stop a restore or fail one of its files: an unreadable
// header, a wrong magic, a volume that ends early, a damaged or oversized
// block in a file, a name that leads out of the restore directory, a volume
// chain that returns to a volume, and EMissingVolume for a missing volume.
TArchiveInfo CheckEntries(const std::string& path, const TMissingVolume& missing = {},
                         const TEntryData& data = {});

}  // namespace arv
