// Bytes packed by the writer, with a fuzzed level, volume size and manifest,
// must restore byte for byte (through the manifest when there is one); every
// proper prefix of the first volume must fail cleanly (an EBackupError or
// error code 1, never success).
//
// Input: a flags byte (level, manifest, file count), a volume-size word
// (0 means one volume), then per file a length word and a repeat byte that
// stretches its bytes across block boundaries, then the bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pack/archive_writer.h"
#include "restore/archive_check.h"
#include "restore/backup.h"
#include "restore/manifest.h"
#include "restore/manifest_restore.h"

namespace {

using namespace arv;
using namespace arv::fuzz;

constexpr std::int32_t kStamp = 0x2EAE53C0;
constexpr std::size_t kMaxFile = 40000;

struct TFile {
  std::string Stored, Relative;
  TBytes Bytes;
};

std::vector<TFile> Files(TInput& in, int count) {
  std::vector<TFile> files;
  for (int i = 0; i < count; ++i) {
    TFile f;
    f.Relative = (i % 2 ? "sub/f" : "f") + std::to_string(i) + ".bin";
    f.Stored = std::string("C:\\app\\") + (i % 2 ? "sub\\f" : "f") + std::to_string(i) + ".bin";
    std::size_t length = in.Word() % (in.Left() + 1);
    int repeat = in.Byte() % 16 + 1;
    length = length < in.Left() ? length : in.Left();
    TBytes piece(in.Here(), in.Here() + length);
    in.Skip(length);
    for (int r = 0; r < repeat && f.Bytes.size() + piece.size() <= kMaxFile; ++r)
      f.Bytes.insert(f.Bytes.end(), piece.begin(), piece.end());
    files.push_back(std::move(f));
  }
  return files;
}

// The first bytes of a volume, read in place: the sweep makes one per byte.
class TPrefixStream : public TStream {
 public:
  TPrefixStream(const unsigned char* data, std::size_t size) : FData(data), FSize(size) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    std::size_t n = FPos < FSize ? std::min(count, FSize - FPos) : 0;
    if (n) std::memcpy(buffer, FData + FPos, n);
    FPos += n;
    return n;
  }
  void Write(const void*, std::size_t) override { throw EWriteError("read-only"); }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                        : origin == TSeekOrigin::Current ? static_cast<std::int64_t>(FPos)
                                                         : static_cast<std::int64_t>(FSize);
    if (base + offset < 0) throw EReadError();
    FPos = static_cast<std::size_t>(base + offset);
    return base + offset;
  }

 private:
  const unsigned char* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

std::string VolumeFile(const std::string& dir, std::size_t index) {
  if (index == 0) return dir + "/a.arv";
  std::string number = std::to_string(index + 1);
  return dir + "/a." + std::string(3 - number.size(), '0') + number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in(data, size);
  std::uint8_t flags = in.Byte();
  pack::TPackOptions options;
  options.Title = "Fuzz";
  options.Level = static_cast<TCompressionLevel>(flags & 3);
  options.SaveFileID = flags & 4;
  std::uint16_t volumeWord = in.Word();
  options.MaxSize = volumeWord == 0 ? 0 : 40 + volumeWord % 8192;
  std::vector<TFile> files = Files(in, (flags >> 3 & 3) + 1);

  std::vector<std::vector<unsigned char>> volumes;
  try {
    pack::TArchiveWriter writer(options);
    if (options.SaveFileID) {
      std::vector<std::pair<std::string, TBytes>> manifest;
      for (const auto& f : files) manifest.emplace_back("app/" + f.Relative, f.Bytes);
      writer.AddFileList(ManifestOf(manifest, kStamp), kStamp);
    }
    for (const auto& f : files) writer.Add(f.Stored, kStamp, std::span<const unsigned char>(f.Bytes));
    writer.Finish();
    volumes = writer.Volumes();
  } catch (const EBackupError&) {
    return 0;  // a volume size too small or too many volumes: the writer says so
  }
  if (volumes.size() > 40) return 0;  // restoring hundreds of volumes teaches nothing new

  const std::string vol = WorkRoot() + "/vol", out = WorkRoot() + "/out";
  EmptyDirectory(WorkRoot());
  MakeDirectory(vol);
  MakeDirectory(out);
  for (std::size_t i = 0; i < volumes.size(); ++i)
    WriteBytes(VolumeFile(vol, i), volumes[i].data(), volumes[i].size());

  TQuietHost host;
  TScopedHost scoped(host);
  {
    TBackupFile bf;
    bf.SetRestoreFullPath(true);
    bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
    bf.OnError = [](TObject*, std::int32_t, std::string) {};
    bool ok = false;
    try {
      // With a manifest the files land at the same paths, placed by it and checked against their digests.
      TManifestRestore tree(bf, ReadManifest(VolumeFile(vol, 0)));
      if (tree.HasManifest() != options.SaveFileID) Fail("the manifest was not found where the writer put it");
      ok = tree.Restore(VolumeFile(vol, 0), out);
    } catch (const EBackupError& e) {
      Fail(std::string("restoring what the writer wrote raised: ") + e.what());
    }
    if (!ok) Fail("restoring what the writer wrote failed: code " + std::to_string(bf.ErrorCode()) + " " +
                  bf.ErrorDetail());
    for (const auto& f : files)
      if (ReadBytes(out + "/app/" + f.Relative) != f.Bytes) Fail("restored bytes differ: " + f.Relative);
    TArchiveInfo info = CheckEntries(VolumeFile(vol, 0));
    if (info.Volumes.size() != volumes.size()) Fail("the reader saw another number of volumes");
    std::size_t first = options.SaveFileID ? 1 : 0;  // the manifest stands first
    if (info.Entries.size() != files.size() + first) Fail("the reader saw other entries");
    for (std::size_t i = 0; i < files.size(); ++i)
      if (info.Entries[first + i].Size != static_cast<std::int64_t>(files[i].Bytes.size()))
        Fail("the reader saw other sizes");
  }

  const TBytes& first = volumes[0];
  TBackupFile bf;
  bf.SetRestoreFullPath(true);
  bf.OnError = [](TObject*, std::int32_t, std::string) {};
  // Every cut near the ends, where the header, the first entry and the last
  // blocks lie; in between of a long volume every 61st, to keep the run quick.
  // The truncation sweep in tests/restore covers every byte of a fixed archive.
  for (std::size_t cut = 0; cut < first.size(); cut += cut < 1024 || cut + 1024 >= first.size() ? 1 : 61) {
    TPrefixStream prefix(first.data(), cut);
    bf.SetSourceStream(&prefix);
    try {
      if (bf.Restore(":STREAM", out)) Fail("a prefix of " + std::to_string(cut) + " bytes restored as a whole");
      if (bf.ErrorCode() != 1) Fail("a prefix ended in error code " + std::to_string(bf.ErrorCode()));
    } catch (const EBackupError&) {
    }
  }
  return 0;
}
