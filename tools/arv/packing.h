// Packing as the commands do it: collect, warn about what a plain archive
// loses, pack with progress.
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
  std::size_t files = 0;
};

// Packs items into the archive whose first volume is output. Warnings go to
// standard error; a progress line is drawn there when it is a terminal and
// progress is wanted. Throws on failure (nothing of the archive is left).
TPacked PackItems(std::vector<pack::TPackItem> items, const std::string& output, const pack::TPackOptions& options,
                  bool progress);

// The archive title for UTF-8 text: Windows-1252, with a warning when it cannot hold all of it.
std::string ArchiveTitle(const std::string& text);

// Warnings go to standard error as "arv: warning: ...".
void Warn(const std::string& message);

}  // namespace arv::cli
