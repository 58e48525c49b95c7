// arv pack: writes an archive (optionally in volumes) from files and folders.
#include <cstdio>
#include <memory>

#include "command.h"
#include "pack/file_collector.h"
#include "packing.h"
#include "terminal.h"

namespace arv::cli {

namespace {

// Holds what the command line gave. The parser writes straight into these fields, so their initial
// values are what Pack sees for options left out.
struct TPackArgs {
  std::string Output, Title;
  TCompressionLevel Level = TCompressionLevel::clDefault;
  std::int64_t MaxSize = 0;
  int Threads = 0;
  bool FileList = false, Quiet = false;
  std::vector<std::string> Paths;
};

int Pack(const TPackArgs& a) {
  pack::TPackOptions options;
  options.Title = ArchiveTitle(a.Title);
  options.Level = a.Level;
  options.SaveFileID = a.FileList;
  options.MaxSize = a.MaxSize;
  options.Threads = a.Threads;
  pack::TItemSpool items;
  pack::CollectItems(a.Paths, Warn, [&items](pack::TPackItem&& item) { items.Add(item); });
  TPacked packed = PackItems(items, a.Output, options, !a.Quiet);
  std::printf("%s: %zu file%s, %lld bytes, %zu volume%s\n", a.Output.c_str(), packed.Files,
              packed.Files == 1 ? "" : "s", static_cast<long long>(packed.Bytes), packed.Volumes.size(),
              packed.Volumes.size() == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace

void AddPackCommand(CLI::App& app, int& status) {
  // The options and the callback use these fields after this function has returned, so the
  // callback's copy of the pointer keeps them alive.
  auto a = std::make_shared<TPackArgs>();
  CLI::App* c = app.add_subcommand(
      "pack", "Pack files and folders into an archive that the installer and 'arv extract' restore.");
  c->add_option("-o,--output", a->Output, "the archive's first volume, e.g. setup.arv")->required();
  c->add_option("--title", a->Title, "the archive's title");
  AddLevelOption(*c, a->Level);
  AddThreadsOption(*c, a->Threads);
  c->add_flag("--manifest,--file-list", a->FileList,
              "store the manifest (kinds, modes, digests, links, exact names) as the file-ID list entry FILE:LIST, "
              "so that the installer and 'arv extract' rebuild the tree and check every file");
  AddMaxSizeOption(*c, a->MaxSize,
                   "cut the archive into volumes of at most SIZE bytes (k, M, G in 1024s): setup.arv, setup.002, ...");
  c->add_flag("-q,--quiet", a->Quiet, "no progress line");
  c->add_option("PATH", a->Paths, "files and folders to pack")->required();
  c->callback([a, &status] { status = Guarded([&] { return Pack(*a); }); });
}

}  // namespace arv::cli
