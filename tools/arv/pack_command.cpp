// arv pack: writes an archive (optionally in volumes) from files and folders.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "command.h"
#include "pack/file_collector.h"
#include "packing.h"
#include "base/errors.h"
#include "size_option.h"
#include "terminal.h"

namespace arv::cli {

namespace {

int PackCommand(int argc, char** argv) {
  CLI::App app{"Pack files and folders into an archive that the installer and 'arv extract' restore.",
               "arv pack"};
  std::string output, title, level = "default", maxSize;
  bool fileList = false, quiet = false;
  std::vector<std::string> paths;
  app.add_option("-o,--output", output, "the archive's first volume, e.g. setup.arv")->required();
  app.add_option("--title", title, "the archive's title");
  app.add_option("--level", level, "compression: none, fastest, default or max")
      ->check(CLI::IsMember(kLevelNames))
      ->capture_default_str();
  app.add_flag("--manifest,--file-list", fileList,
               "store the manifest (kinds, modes, digests, links, exact names) as the file-ID list entry FILE:LIST, "
               "so that the installer and 'arv extract' rebuild the tree");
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
  options.Title = ArchiveTitle(title);
  options.Level = LevelByName(level);
  options.SaveFileID = fileList;
  try {
    if (!maxSize.empty()) options.MaxSize = ParseSize(maxSize);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "arv: --max-size: %s\n", e.what());
    return kExitFailure;
  }

  try {
    TPacked packed = PackItems(pack::CollectItems(paths, Warn), output, options, !quiet);
    std::printf("%s: %zu file%s, %lld bytes, %zu volume%s\n", output.c_str(), packed.files,
                packed.files == 1 ? "" : "s", static_cast<long long>(packed.bytes), packed.volumes.size(),
                packed.volumes.size() == 1 ? "" : "s");
    return kExitOk;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "arv: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace

ARV_COMMAND("pack", "pack files and folders into an archive", PackCommand);

}  // namespace arv::cli
