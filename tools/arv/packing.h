// Packing as the commands do it: collect, warn about what a plain archive
// loses, pack with progress.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/file_collector.h"

namespace arv::cli {

// The --level words.
inline const std::map<std::string, TCompressionLevel> kLevels = {
    {"none", TCompressionLevel::clNone},
    {"fastest", TCompressionLevel::clFastest},
    {"default", TCompressionLevel::clDefault},
    {"max", TCompressionLevel::clMax},
};

// Adds --level to command, storing into level, whose value stands as the default.
CLI::Option* AddLevelOption(CLI::App& command, TCompressionLevel& level);
// Adds --threads to command, storing into threads (0, one a core, unless given).
CLI::Option* AddThreadsOption(CLI::App& command, int& threads);
// Adds --max-size to command: bytes, or k, M and G in 1024s.
CLI::Option* AddMaxSizeOption(CLI::App& command, std::int64_t& size, const std::string& help);

struct TPacked {
  std::vector<std::string> Volumes;
  std::int64_t Bytes = 0;
  std::size_t Files = 0;
};

// Packs items into the archive whose first volume is output. Warnings go to
// standard error; a progress line is drawn there when it is a terminal and
// progress is wanted. Throws on failure (nothing of the archive is left).
TPacked PackItems(const pack::TItemSource& items, const std::string& output, const pack::TPackOptions& options,
                  bool progress);

// The archive title for UTF-8 text: Windows-1252, with a warning when it cannot hold all of it.
std::string ArchiveTitle(const std::string& text);

// The warning (or, for Windows, the refusal) about two paths that differ only in case.
std::string CasePairText(const pack::TCasePair& pair);

// Warnings go to standard error as "arv: warning: ...".
void Warn(const std::string& message);

}  // namespace arv::cli
