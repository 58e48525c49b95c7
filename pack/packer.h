// Packing a list of collected items in one call, with progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/item_spool.h"

namespace arv::pack {

// bytesRead of total, where total is the bytes to be read: the files' sizes at
// collection time, twice when a manifest is written (its digests are taken in
// a pass of their own). A file that grew since then can take bytesRead past total.
using TPackProgress = std::function<void(std::int64_t bytesRead, std::int64_t total)>;

// Writes items into the archive whose first volume is firstVolumePath and
// returns the volume paths. With options.SaveFileID the manifest of the items
// comes first. A product whose files add up to more than an archive header can
// count is refused before anything is read; a file that changes between the
// two passes fails the pack. On failure nothing of the archive is left behind.
std::vector<std::string> Pack(const std::string& firstVolumePath, const std::vector<TPackItem>& items,
                              const TPackOptions& options, const TPackProgress& progress = {});
// The same for items gone over in order, as often as needed: the pack's
// memory is then the same whatever their number.
std::vector<std::string> Pack(const std::string& firstVolumePath, const TItemSource& items,
                              const TPackOptions& options, const TPackProgress& progress = {});

}  // namespace arv::pack
