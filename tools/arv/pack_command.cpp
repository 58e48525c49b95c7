// arv pack: writes an archive (optionally in volumes) from files and folders.
#include <cstdio>
#include <memory>

#include "command.h"
#include "pack/file_collector.h"
#include "packing.h"
#include "terminal.h"

namespace arv::cli {

namespace {

struct TPackArgs {
  std::string output, title;
  TCompressionLevel level = TCompressionLevel::clDefault;
  std::int64_t maxSize = 0;
  int threads = 0;
  bool fileList = false, quiet = false;
  std::vector<std::string> paths;
};

int Pack(const TPackArgs& a) {
  pack::TPackOptions options;
  options.Title = ArchiveTitle(a.title);
  options.Level = a.level;
  options.SaveFileID = a.fileList;
  options.MaxSize = a.maxSize;
  options.Threads = a.threads;
  TPacked packed = PackItems(pack::CollectItems(a.paths, Warn), a.output, options, !a.quiet);
  std::printf("%s: %zu file%s, %lld bytes, %zu volume%s\n", a.output.c_str(), packed.files,
              packed.files == 1 ? "" : "s", static_cast<long long>(packed.bytes), packed.volumes.size(),
              packed.volumes.size() == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace

void AddPackCommand(CLI::App& app, int& status) {
  auto a = std::make_shared<TPackArgs>();
  CLI::App* c = app.add_subcommand(
      "pack", "Pack files and folders into an archive that the installer and 'arv extract' restore.");
  c->add_option("-o,--output", a->output, "the archive's first volume, e.g. setup.arv")->required();
  c->add_option("--title", a->title, "the archive's title");
  AddLevelOption(*c, a->level);
  AddThreadsOption(*c, a->threads);
  c->add_flag("--manifest,--file-list", a->fileList,
              "store the manifest (kinds, modes, digests, links, exact names) as the file-ID list entry FILE:LIST, "
              "so that the installer and 'arv extract' rebuild the tree and check every file");
  AddMaxSizeOption(*c, a->maxSize,
                   "cut the archive into volumes of at most SIZE bytes (k, M, G in 1024s): setup.arv, setup.002, ...");
  c->add_flag("-q,--quiet", a->quiet, "no progress line");
  c->add_option("PATH", a->paths, "files and folders to pack")->required();
  c->callback([a, &status] { status = Guarded([&] { return Pack(*a); }); });
}

}  // namespace arv::cli
