// Packing as the commands do it: collect, warn about clashing file names, pack with progress.
#pragma once

#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace arv::cli {

// The --level words, in the order the help lists them.
inline const std::vector<std::string> kLevelNames = {"none", "fastest", "default", "max"};
TCompressionLevel LevelByName(const std::string& name);

struct TPacked {
  std::vector<pack::TPackItem> items;
  std::vector<std::string> volumes;
  std::int64_t bytes = 0;
};

// Packs paths into the archive whose first volume is output. Warnings go to
// standard error; a progress line is drawn there when it is a terminal and
// progress is wanted. Throws on failure (nothing of the archive is left).
TPacked PackPaths(const std::vector<std::string>& paths, const std::string& output,
                  const pack::TPackOptions& options, bool progress);

}  // namespace arv::cli
