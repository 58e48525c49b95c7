// arv pack: writes an archive (optionally in volumes) from files and folders.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>

#include "command.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "restore/errors.h"
#include "size_option.h"
#include "terminal.h"

namespace arv::cli {

namespace {

const std::map<std::string, TCompressionLevel> kLevels = {
    {"none", TCompressionLevel::clNone},
    {"fastest", TCompressionLevel::clFastest},
    {"default", TCompressionLevel::clDefault},
    {"max", TCompressionLevel::clMax},
};

void Warn(const std::string& message) { std::fprintf(stderr, "arv: warning: %s\n", message.c_str()); }

int PackCommand(int argc, char** argv) {
  CLI::App app{"Pack files and folders into an archive that the installer and 'arv extract' restore.",
               "arv pack"};
  std::string output, title, level = "default", maxSize;
  bool fileList = false, quiet = false;
  std::vector<std::string> paths;
  app.add_option("-o,--output", output, "the archive's first volume, e.g. setup.arv")->required();
  app.add_option("--title", title, "the archive's title");
  app.add_option("--level", level, "compression: none, fastest, default or max")
      ->check(CLI::IsMember({"none", "fastest", "default", "max"}))
      ->capture_default_str();
  app.add_flag("--file-list", fileList, "add the file-ID list entry FILE:LIST");
  app.add_option("--max-size", maxSize,
                 "cut the archive into volumes of at most SIZE bytes (k, M, G suffixes): setup.arv, setup.002, ...");
  app.add_flag("-q,--quiet", quiet, "no progress line");
  app.add_option("PATH", paths, "files and folders to pack")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitFailure;
  }

  pack::TPackOptions options;
  options.Title = title;
  options.Level = kLevels.at(level);
  options.SaveFileID = fileList;
  try {
    if (!maxSize.empty()) options.MaxSize = ParseSize(maxSize);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "arv: --max-size: %s\n", e.what());
    return kExitFailure;
  }

  try {
    auto items = pack::CollectItems(paths, Warn);
    // The installer restores every file by its name alone into one folder.
    for (const auto& d : pack::FindDuplicateNameParts(items)) {
      std::string names;
      for (const auto& n : d.StoredNames) names += "\n    " + n;
      Warn("these entries share the file name '" + d.NamePart +
           "'; the installer restores without folders, so only the last one survives:" + names);
    }
    TProgressLine line(!quiet && StderrIsTerminal());
    auto volumes = pack::Pack(output, items, options, [&](std::int64_t done, std::int64_t total) {
      line.Show(total > 0 ? static_cast<int>(std::min<std::int64_t>(100, done * 100 / total)) : 100, output);
    });
    line.Finish();
    std::int64_t bytes = 0;
    for (const auto& i : items) bytes += i.Size;
    std::printf("%s: %zu file%s, %lld bytes, %zu volume%s\n", output.c_str(), items.size(),
                items.size() == 1 ? "" : "s", static_cast<long long>(bytes), volumes.size(),
                volumes.size() == 1 ? "" : "s");
    return kExitOk;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "arv: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace

ARV_COMMAND("pack", "pack files and folders into an archive", PackCommand);

}  // namespace arv::cli
