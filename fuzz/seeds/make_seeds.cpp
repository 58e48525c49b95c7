// Writes the seed corpora of the fuzz targets into a directory, one folder
// per target, from archives made by the project's own writer: an empty file,
// exactly one block (16,384 bytes), one byte past it, incompressible bytes,
// and an archive cut into several volumes. The structured target gets each of
// them as a program, and programs for what the writer never makes: files cut
// across three volumes, empty leading sections, a missing volume, 000 and
// other numbers that are none, a volume passed over, damaged and oversized
// blocks in a continuation, links and FIFOs at the targets. None of them goes
// round: a chain that returns is for the fuzzer to find.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive_program.h"
#include "fuzz_support.h"
#include "pack/archive_writer.h"
#include "pack/config_writer.h"
#include "restore/archive_cursor.h"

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
  const char* Name;
  std::vector<TBytes> Files;
  TCompressionLevel Level;
  std::int64_t MaxSize;
  bool FileId;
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
  TBytes in{static_cast<unsigned char>(static_cast<int>(s.Level) | (s.FileId ? 4 : 0) |
                                       (static_cast<int>(s.Files.size()) - 1) << 3)};
  PutWord(in, s.MaxSize == 0 ? 0 : static_cast<std::size_t>(s.MaxSize - 40));
  for (const auto& f : s.Files) {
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

using program::TOp;
using program::TWriter;

// Settings with nothing planted and nothing swapped.
TWriter Program(std::uint8_t flags = 0, std::uint8_t title = 4) { return TWriter({flags, title, 0, 0, 9, 0, 0, 0}); }

// The writer's volumes as a program: its entries, blocks and markers record for record.
TBytes ProgramOf(const std::vector<TBytes>& volumes) {
  TWriter w = Program();
  auto section = [&w](TArchiveCursor& cursor) {
    w.Op(TOp::Magic);
    cursor.ReadSection(TBlockRead::Payload, [&w](const TBlock& b) {
      if (b.Type != TBlockType::End) w.Blob(b.Compressed ? 2 : 1, TBytes(b.Data, b.Data + b.Size));
      return true;
    });
    w.Op(TOp::Zero);
  };
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    TMemoryStream stream(volumes[i]);
    TArchiveCursor cursor(stream);
    if (i == 0)
      w = Program(0, static_cast<std::uint8_t>(cursor.ReadHeader(true).Title.size()));
    else {
      cursor.StartAtSection();
      section(cursor);
    }
    for (TEntry e = cursor.NextEntry();; e = cursor.NextEntry()) {
      if (e.Type == TEntryType::End) {
        w.Op(TOp::Zero);
        break;
      }
      if (e.Type == TEntryType::Marker) {
        w.Op(TOp::Marker);  // the next volume, as the writer numbers them
        break;
      }
      const auto& names = program::Names();
      auto known = std::find(names.begin(), names.end(), e.Name);
      bool usual = cursor.ReadStamp() == kStamp;
      if (known != names.end() && usual)
        w.Op(TOp::File, static_cast<std::uint8_t>(known - names.begin()));
      else
        w.Blob(3, TBytes(e.Name.begin(), e.Name.end()));  // an entry named as it is, with the usual stamp
      section(cursor);
    }
  }
  return w.Bytes();
}

// Programs for the parts of the format the writer never makes. FileData's c:
// bit 0 zlib blocks, bit 1 mixed, bit 2 the section left open for a marker.
void PutStructuredSeeds(const std::string& dir) {
  constexpr std::uint8_t kOpen = 4, kZlib = 1, kMixed = 2;
  auto chain = [](TWriter w) {
    // f0 across three volumes, an empty leading section, the file-ID list last.
    return w.Op(TOp::FileData, 0, 100, kOpen | kMixed | kZlib)
        .Op(TOp::Marker)
        .Op(TOp::Section, 0, 20, kOpen)
        .Op(TOp::Marker)
        .Op(TOp::Section, 0, 10, kZlib)
        .Op(TOp::FileData, 5, 5, kZlib)
        .Op(TOp::Marker)
        .Op(TOp::Section, 0, 0, 0)
        .Op(TOp::FileData, 4, 2, kZlib)
        .Op(TOp::Zero)
        .Bytes();
  };
  const std::pair<const char*, TBytes> seeds[] = {
      {"chain", chain(Program())},
      {"chain-full-path", chain(Program(4))},
      {"chain-prompt", chain(Program(8))},
      {"chain-skipping", chain(Program(1))},
      {"chain-skipping-by-mode", chain(Program(3))},
      {"chain-hard-link-swapped-at-prompt", chain(TWriter({4, 4, 0, 0, 9, 0, 3, 0}))},
      {"chain-link-swapped-at-prompt", chain(TWriter({0, 4, 0, 0, 9, 0, 2, 0}))},
      {"chain-hard-link-at-target", chain(TWriter({4, 4, 0, 0, 2, 0, 0, 0}))},
      {"chain-fifo-at-target", chain(TWriter({4, 4, 0, 0, 3, 5, 0, 0}))},
      {"chain-folder-link-in-path", chain(TWriter({4, 4, 0, 0, 6, 5, 0, 0}))},
      {"missing-volume", Program().Op(TOp::FileData, 1, 90, kOpen).Op(TOp::Marker, 4, 9).Bytes()},
      {"volume-000", Program().Op(TOp::FileData, 1, 3, kOpen).Op(TOp::Marker, 4, 0).Bytes()},
      {"volume-not-a-number", Program().Op(TOp::FileData, 1, 3, kOpen).Op(TOp::Marker, 5, 5).Bytes()},
      {"volume-not-a-number-prompt", Program(8).Op(TOp::FileData, 1, 3, kOpen).Op(TOp::Marker, 5, 5).Bytes()},
      {"volume-passed-over",  // a.arv leads to a.003; a.002 is never read
       Program().Op(TOp::FileData, 0, 30, kOpen).Op(TOp::Marker, 7, 0).Op(TOp::Section, 0, 4, kZlib)
           .Op(TOp::Marker).Op(TOp::Section, 0, 5, 0).Op(TOp::FileData, 2, 1, 0).Op(TOp::Zero).Bytes()},
      {"marker-before-any-file",
       Program().Op(TOp::Marker).Op(TOp::Section, 0, 2, 0).Op(TOp::FileData, 0, 1, 0).Op(TOp::Zero).Bytes()},
      {"file-list-across-volumes",
       Program().Op(TOp::FileData, 4, 90, kOpen).Op(TOp::Marker).Op(TOp::Section, 0, 9, 0)
           .Op(TOp::FileData, 0, 2, 0).Op(TOp::Zero).Bytes()},
      {"damaged-block-in-continuation",
       Program().Op(TOp::FileData, 0, 2, kOpen).Op(TOp::Marker).Op(TOp::Magic).Op(TOp::Compressed, 4, 40, 5 << 3)
           .Op(TOp::Zero).Op(TOp::Zero).Bytes()},
      {"oversized-block-in-continuation",
       Program().Op(TOp::FileData, 0, 2, kOpen).Op(TOp::Marker).Op(TOp::Magic).Op(TOp::Oversized, 0, 8)
           .Op(TOp::Zero).Op(TOp::Zero).Bytes()},
      {"full-blocks",  // a stored and a zlib block of exactly 16,384 bytes, one that inflates past it
       Program().Op(TOp::File).Op(TOp::Magic).Op(TOp::Stored, 5).Op(TOp::Compressed, 5).Op(TOp::Compressed, 6, 9)
           .Op(TOp::Compressed, 5, 0, 3 << 6).Op(TOp::Zero).Op(TOp::Zero).Bytes()},
      {"negative-words",
       Program().Op(TOp::Negative, 0).Op(TOp::FileData, 0, 1, 0).Op(TOp::Negative, 1).Op(TOp::Negative, 2, 7)
           .Op(TOp::FileData, 1, 1, kZlib).Op(TOp::Zero).Bytes()},
      {"cut-short", Program().Op(TOp::FileData, 0, 40, kZlib).Op(TOp::FileData, 1, 9, 0).Op(TOp::Cut, 100).Bytes()},
      {"names", Program(4).Op(TOp::FileData, 6).Op(TOp::FileData, 5).Op(TOp::FileData, 10).Op(TOp::FileData, 12)
                    .Op(TOp::FileData, 15).Op(TOp::FileData, 9).Op(TOp::Zero).Bytes()},
      {"name-in-a-blob", Program(4).Blob(3, TBytes{'C', ':', '\\', 'd', '\\', 0x9B, 'x'}).Op(TOp::Section, 0, 1, 0)
                             .Op(TOp::Zero).Bytes()},
  };
  for (const auto& [name, bytes] : seeds) Put(dir + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  MakeDirectory(root);
  for (const char* target : {"restore", "round_trip", "config", "structured"}) MakeDirectory(root + "/" + target);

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
    options.Level = s.Level;
    options.MaxSize = s.MaxSize;
    options.SaveFileID = s.FileId;
    pack::TArchiveWriter writer(options);
    std::vector<std::pair<std::string, TBytes>> manifest;
    for (std::size_t i = 0; i < s.Files.size(); ++i) manifest.emplace_back("app/f" + std::to_string(i) + ".bin", s.Files[i]);
    if (s.FileId) writer.AddFileList(ManifestOf(manifest, kStamp), kStamp);
    int i = 0;
    for (const auto& f : s.Files)
      writer.Add("C:\\app\\f" + std::to_string(i++) + ".bin", kStamp, std::span<const unsigned char>(f));
    writer.Finish();
    Put(root + "/restore/" + s.Name, RestoreInput(writer.Volumes(), false));
    Put(root + "/restore/" + s.Name + "-skipping", RestoreInput(writer.Volumes(), true));
    Put(root + "/structured/" + s.Name, ProgramOf(writer.Volumes()));
    // The round trip packs at most four files of at most 65,535 bytes each.
    if (s.Files.size() <= 4) Put(root + "/round_trip/" + s.Name, RoundTripInput(s));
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

  PutStructuredSeeds(root + "/structured");
  return 0;
}
