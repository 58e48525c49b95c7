// Packing a list of collected files in one call, with progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace arv::pack {

// bytesRead of total, where total is the items' sizes at collection time; a
// file that grew since then can take bytesRead past total.
using TPackProgress = std::function<void(std::int64_t bytesRead, std::int64_t total)>;

// Writes items into the archive whose first volume is firstVolumePath and
// returns the volume paths. On failure nothing of the archive is left behind.
std::vector<std::string> Pack(const std::string& firstVolumePath, const std::vector<TPackItem>& items,
                              const TPackOptions& options, const TPackProgress& progress = {});

}  // namespace arv::pack
