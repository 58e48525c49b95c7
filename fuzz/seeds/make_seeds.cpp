// Writes the seed corpora of the three fuzz targets into a directory, one
// folder per target, from archives made by the project's own writer: an empty
// file, exactly one block (16,384 bytes), one byte past it, incompressible
// bytes, and a archive cut into several volumes.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "pack/archive_writer.h"
#include "pack/config_writer.h"

namespace {

using namespace arv;
using namespace arv::fuzz;

constexpr std::int32_t kStamp = 0x2EAE53C0;

TBytes Text(std::size_t size) {
  TBytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>("setup writes files. "[i % 20]);
  return b;
}

TBytes Noise(std::size_t size) {
  TBytes b(size);
  std::uint32_t x = 2463534242u;
  for (auto& c : b) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<unsigned char>(x);
  }
  return b;
}

struct TSeed {
  const char* name;
  std::vector<TBytes> files;
  TCompressionLevel level;
  std::int64_t maxSize;
  bool fileID;
};

void Put(const std::string& path, const TBytes& bytes) { WriteBytes(path, bytes.data(), bytes.size()); }

void PutWord(TBytes& b, std::size_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

// The restore target's form: flags, cut words, then the volumes back to back.
TBytes RestoreInput(const std::vector<TBytes>& volumes, bool skipping) {
  std::size_t n = volumes.size() < 4 ? volumes.size() : 4;
  TBytes in{static_cast<unsigned char>((n - 1) | (skipping ? 4 : 0))};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) PutWord(in, at += volumes[i].size());
  for (std::size_t i = 0; i < n; ++i) in.insert(in.end(), volumes[i].begin(), volumes[i].end());
  return in;
}

// The round-trip target's form. A large file is given as a piece repeated up
// to 16 times, so that the seed stays small and the size exact.
TBytes RoundTripInput(const TSeed& s) {
  TBytes in{static_cast<unsigned char>(static_cast<int>(s.level) | (s.fileID ? 4 : 0) |
                                       (static_cast<int>(s.files.size()) - 1) << 3)};
  PutWord(in, s.maxSize == 0 ? 0 : static_cast<std::size_t>(s.maxSize - 40));
  for (const auto& f : s.files) {
    std::size_t repeat = 1;
    for (std::size_t r = 16; f.size() > 2048 && r > 1 && repeat == 1; --r)
      if (f.size() % r == 0) repeat = r;
    std::size_t piece = f.size() / repeat;
    PutWord(in, piece);
    in.push_back(static_cast<unsigned char>(repeat - 1));
    in.insert(in.end(), f.begin(), f.begin() + static_cast<std::ptrdiff_t>(piece));
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  MakeDirectory(root);
  for (const char* target : {"restore", "round_trip", "config"}) MakeDirectory(root + "/" + target);

  const TSeed seeds[] = {
      {"empty", {TBytes()}, TCompressionLevel::clDefault, 0, false},
      {"block", {Text(16384)}, TCompressionLevel::clDefault, 0, false},
      {"block-plus-one", {Text(16385)}, TCompressionLevel::clMax, 0, true},
      {"stored-block-plus-one", {Text(16385)}, TCompressionLevel::clNone, 0, false},
      {"incompressible", {Noise(2000), Text(100)}, TCompressionLevel::clFastest, 0, true},
      {"volumes", {Text(900), Noise(700), TBytes(), Text(300)}, TCompressionLevel::clDefault, 400, true},
  };
  for (const auto& s : seeds) {
    pack::TPackOptions options;
    options.Title = "Seed";
    options.Level = s.level;
    options.MaxSize = s.maxSize;
    options.SaveFileID = s.fileID;
    pack::TArchiveWriter writer(options);
    std::vector<std::pair<std::string, TBytes>> manifest;
    for (std::size_t i = 0; i < s.files.size(); ++i) manifest.emplace_back("app/f" + std::to_string(i) + ".bin", s.files[i]);
    if (s.fileID) writer.AddFileList(ManifestOf(manifest, kStamp), kStamp);
    int i = 0;
    for (const auto& f : s.files)
      writer.Add("C:\\app\\f" + std::to_string(i++) + ".bin", kStamp, std::span<const unsigned char>(f));
    writer.Finish();
    Put(root + "/restore/" + s.name, RestoreInput(writer.Volumes(), false));
    Put(root + "/restore/" + s.name + "-skipping", RestoreInput(writer.Volumes(), true));
    // The round trip packs at most four files of at most 65,535 bytes each.
    if (s.files.size() <= 4) Put(root + "/round_trip/" + s.name, RoundTripInput(s));
  }

  const std::pair<const char*, std::string> configs[] = {
      {"typical", "[Setup]\r\nApp=Demo\r\nDir=C:\\Demo\r\nTitle=Demo Setup\r\nBk=1\r\n"},
      {"quoted-and-comments", "; c\n[other]\nApp=x\n[ setup ]\n  app = 'Quoted'  \rTitle=\"T\"\n"},
      {"empty", ""},
      {"nul-inside", std::string("[Setup]\nApp=a\0b\n", 16)},
  };
  for (const auto& [name, text] : configs) Put(root + "/config/" + name, pack::MakeConfigFile(text));
  TBytes damaged = pack::MakeConfigFile("[Setup]\r\nApp=Demo\r\n");
  damaged[damaged.size() - 1] ^= 0xFF;  // the Adler-32 no longer matches
  Put(root + "/config/bad-checksum", damaged);
  Put(root + "/config/not-zlib", Text(64));
  return 0;
}
