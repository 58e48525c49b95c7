#include "packing.h"

#include <algorithm>
#include <cstdio>

#include "pack/file_collector.h"
#include "pack/packer.h"
#include "terminal.h"

namespace arv::cli {

TCompressionLevel LevelByName(const std::string& name) {
  if (name == "none") return TCompressionLevel::clNone;
  if (name == "fastest") return TCompressionLevel::clFastest;
  if (name == "max") return TCompressionLevel::clMax;
  return TCompressionLevel::clDefault;
}

TPacked PackPaths(const std::vector<std::string>& paths, const std::string& output,
                  const pack::TPackOptions& options, bool progress) {
  auto warn = [](const std::string& m) { std::fprintf(stderr, "arv: warning: %s\n", m.c_str()); };
  TPacked packed;
  packed.items = pack::CollectItems(paths, warn);
  // The installer restores every file by its name alone into one folder.
  for (const auto& d : pack::FindDuplicateNameParts(packed.items)) {
    std::string names;
    for (const auto& n : d.StoredNames) names += "\n    " + n;
    warn("these entries share the file name '" + d.NamePart +
         "'; the installer restores without folders, so only the last one survives:" + names);
  }
  for (const auto& i : packed.items) packed.bytes += i.Size;
  TProgressLine line(progress && StderrIsTerminal());
  packed.volumes = pack::Pack(output, packed.items, options, [&](std::int64_t done, std::int64_t total) {
    line.Show(total > 0 ? static_cast<int>(std::min<std::int64_t>(100, done * 100 / total)) : 100, output);
  });
  return packed;
}

}  // namespace arv::cli
