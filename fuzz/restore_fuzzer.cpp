// The archive reader on arbitrary bytes. The first byte chooses how many
// volumes the rest is cut into (one to four), where the cuts fall, whether the
// entries are written or skipped and whether full paths are used. The bytes
// are restored into a fresh directory and read again as `arv test` reads
// them. Whatever the bytes, the run must end in a result or an EBackupError,
// leave no descriptor open, and change nothing outside the restore directory;
// a skipping run must write nothing at all.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "restore/archive_reader.h"
#include "restore/backup.h"

namespace {

using namespace arv;
using namespace arv::fuzz;

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

std::string VolumeFile(const std::string& dir, int index) {
  static const char* names[] = {"a.arv", "a.002", "a.003", "a.004"};
  return dir + "/" + names[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in(data, size);
  std::uint8_t flags = in.Byte();
  int volumes = (flags & 3) + 1;
  bool skipping = flags & 4, skipByMode = flags & 8, fullPath = flags & 16;
  std::vector<std::size_t> cuts;
  for (int i = 1; i < volumes; ++i) cuts.push_back(in.Word());
  const std::uint8_t* archive = in.Here();
  std::size_t length = in.Left();
  for (auto& c : cuts) c %= length + 1;
  std::sort(cuts.begin(), cuts.end());
  cuts.insert(cuts.begin(), 0);
  cuts.push_back(length);

  // base/run/vol holds the volumes, base/run/out receives the files; base
  // itself stays empty otherwise, so a climb out of out/ shows in base's tree.
  const std::string base = WorkRoot() + "/base", run = base + "/run", vol = run + "/vol", out = run + "/out";
  EmptyDirectory(WorkRoot());
  MakeDirectory(base);
  MakeDirectory(run);
  MakeDirectory(vol);
  MakeDirectory(out);
  for (int i = 0; i < volumes; ++i) WriteBytes(VolumeFile(vol, i), archive + cuts[i], cuts[i + 1] - cuts[i]);
  TTree before = Snapshot(base);
  int descriptors = OpenDescriptors();

  TQuietHost host;
  TScopedHost scoped(host);
  TBackupFile bf;
  bf.SetRestoreFullPath(fullPath);
  int disks = 0;
  // A handler that never gives up would ask for a missing volume forever.
  bf.OnNeedDisk = [&](TObject*, std::uint16_t, bool& c) {
    if (++disks > 16) c = false;
  };
  bf.OnError = [](TObject*, std::int32_t, std::string) {};
  if (skipping) {
    if (skipByMode)
      bf.SetRestoreMode(TRestoreMode::rmExisting);
    else
      bf.OnRestoreFile = [](TObject*, std::string&, std::int32_t, bool& d) { d = false; };
  }
  try {
    bool ok = bf.Restore(VolumeFile(vol, 0), out);
    if (ok && bf.ErrorCode() != 0) Fail("success with an error code");
    if (bf.ErrorCode() == 1 && bf.ErrorDetail().empty()) Fail("error code 1 without a detail");
  } catch (const EBackupError&) {
  }
  try {
    ReadArchive(VolumeFile(vol, 0), [](const std::string&) { return false; });
  } catch (const EBackupError&) {
  }
  if (OpenDescriptors() != descriptors) Fail("a descriptor was left open");

  TTree after = Snapshot(base);
  for (const auto& [path, what] : after) {
    bool inside = path.rfind("/run/out/", 0) == 0;
    if (skipping && inside) Fail("a skipping run wrote " + path);
    if (inside) continue;
    auto was = before.find(path);
    if (was == before.end() || was->second != what) Fail("changed outside the restore directory: " + path);
  }
  if (after.size() < before.size()) Fail("something vanished outside the restore directory");
  return 0;
}
