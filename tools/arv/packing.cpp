#include "packing.h"

#include <algorithm>
#include <cstdio>

#include "command.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "terminal.h"

namespace arv::cli {

CLI::Option* AddLevelOption(CLI::App& command, TCompressionLevel& level) {
  std::string given;
  for (const auto& [word, value] : kLevels)
    if (value == level) given = word;
  return command.add_option("--level", level, "compression: none, fastest, default or max (default " + given + ")")
      ->transform(OneOf(kLevels))
      ->option_text("LEVEL");
}

CLI::Option* AddMaxSizeOption(CLI::App& command, std::int64_t& size, const std::string& help) {
  return command.add_option("--max-size", size, help)
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::PositiveNumber)
      ->option_text("SIZE");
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
