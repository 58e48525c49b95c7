/*
 * Interprets bytes as operations that append pieces of the archive format to a list of volumes,
 * and returns these with the restore's settings as one test case. Build runs a TBuilder, whose
 * input cursor, volumes, step count and block total are shared by the operations. The header comes
 * first, and the total inside it is patched after the last operation, when the sum is known.
 * Records splits the same bytes into records without building anything, and TWriter writes such
 * bytes, so the three must agree on the layout of a record.
 */
#include "archive_program.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/format.h"

namespace arv::fuzz::program {

namespace {

constexpr std::size_t kMaxOutput = 1 << 20;  // all volumes together: more teaches nothing new
constexpr int kMaxSteps = 4096;              // operations run, repeats counted
constexpr std::int32_t kStamps[] = {0x2EAE53C0, 0x2EAF4800, 0, -1};

// What a marker names besides a number: the first volume's own extension,
// texts that are no number, fewer than three characters, a separator.
const char* const kMarkerTexts[] = {"arv", "", "0", "02", "2", "0x2", "+02", "-02", " 02", "0/2", "00 "};

// Zero-padded to three digits: 2 gives "002". The modulus keeps a volume number from growing past
// three characters.
std::string Number(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n % 1000);
  return text;
}

std::string VolumeName(std::size_t index) { return index == 0 ? "a.arv" : "a." + Number(static_cast<int>(index) + 1); }

// Maps two bytes to a size, with half the classes near the block limit. With a % 8 from 0 to 3 the
// size is b; 4 gives up to 255 * 64 = 16320, 5 exactly the limit, 6 from 1 to 256 bytes past it,
// and 7 up to 255 below it.
std::size_t SizeClass(std::uint8_t a, std::uint8_t b) {
  switch (a % 8) {
    case 4: return b * 64u;
    case 5: return format::kMaxBlock;
    case 6: return format::kMaxBlock + 1 + b;
    case 7: return format::kMaxBlock - b;
    default: return b;
  }
}

// Text that zlib shrinks, or noise that it cannot.
TBytes Content(std::size_t size, std::uint8_t pattern) {
  TBytes bytes(size);
  if (pattern & 4) {
    // A xorshift generator. Its state must not be zero, or it would yield zeros for ever; this
    // seed is nonzero for every pattern. The same pattern gives the same bytes, so a program
    // builds the same volumes each time.
    std::uint32_t x = 2463534242u + pattern;
    for (auto& byte : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      byte = static_cast<unsigned char>(x);
    }
  } else {
    static const char text[] = "setup writes files. ";
    // The text has 20 characters, so the modulus leaves out its closing NUL; pattern only shifts
    // where the text starts.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(text[(i + pattern) % 20]);
  }
  return bytes;
}

// What a compressed block yields: its stream inflated, at most a block's worth.
std::size_t Inflated(const TBytes& stream) {
  TBytes window(format::kMaxBlock);
  uLongf size = static_cast<uLongf>(window.size());
  uLong used = static_cast<uLong>(stream.size());
  // A stream that holds more than a block fills the window and ends in a buffer error, not a data
  // error, so it counts as a whole block. One cut short while the window still has room is a data
  // error and counts as nothing.
  return uncompress2(window.data(), &size, stream.data(), &used) == Z_DATA_ERROR ? 0 : size;
}

TBytes Deflate(const TBytes& content, int level) {
  // compressBound is the most zlib can need for this length, so compress2 has room at any level;
  // the buffer is then cut to the size it reports.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  TBytes stream(size);
  compress2(stream.data(), &size, content.data(), static_cast<uLong>(content.size()), level);
  stream.resize(size);
  return stream;
}

// Keeps the raw input beside the cursor because Repeat goes back to earlier offsets, so data must
// outlive the builder. Run() moves the volumes out, which makes a builder good for one run.
class TBuilder {
 public:
  TBuilder(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size), FIn(data, size) {}

  TRestoreCase Run() {
    std::uint8_t settings[kSettingsSize];
    for (auto& s : settings) s = FIn.Byte();
    // Header and the operations write to FVolumes.back(), so the first volume must exist before
    // them. An empty input still gives one volume with a header, from settings that are all zero.
    FVolumes.emplace_back();
    Header(settings[sTitle], settings[sSecond]);
    std::vector<std::size_t> done;  // offsets of the operations run, for Repeat
    // Each pass consumes at least one byte. The limits are tested before an operation starts, so
    // the last one may carry the output past kMaxOutput.
    while (FIn.Left() > 0 && FSteps < kMaxSteps && Output() < kMaxOutput) {
      // Taken before the operation code is read, since a repeat reads the whole record again from
      // here.
      std::size_t at = Offset();
      TOp op = static_cast<TOp>(FIn.Byte() % static_cast<int>(TOp::Count));
      std::uint8_t a = FIn.Byte(), b = FIn.Byte(), c = FIn.Byte();
      if (op != TOp::Repeat) {
        Run(op, a, b, c, FIn);
        // Repeat itself is not recorded, so repeats never nest.
        done.push_back(at);
        continue;
      }
      // With no operation done yet the count is 0 and nothing runs. With five done, a = 2 and b =
      // 1 run the third, fourth and fifth twice more. One Repeat adds at most 4 * 8 = 32 steps.
      std::size_t count = std::min<std::size_t>(a % 4 + 1, done.size());
      for (int time = 0; time <= b % 8 && Output() < kMaxOutput; ++time)
        for (std::size_t k = done.size() - count; k < done.size(); ++k) {
          // A cursor of its own lets a repeated Blob find its bytes again and leaves FIn where the
          // next record starts.
          TInput again(FData + done[k], FSize - done[k]);
          TOp redo = static_cast<TOp>(again.Byte() % static_cast<int>(TOp::Count));
          std::uint8_t ra = again.Byte(), rb = again.Byte(), rc = again.Byte();
          Run(redo, ra, rb, rc, again);
        }
    }
    PatchTotal(settings[sTotal]);

    TRestoreCase c;
    c.Skipping = settings[sFlags] & 1;
    c.SkipByMode = settings[sFlags] & 2;
    c.FullPath = settings[sFlags] & 4;
    c.Prompt = settings[sFlags] & 8;
    int plant = settings[sPlant] % (kPlantKinds + 3);
    c.Planted = plant < kPlantKinds ? static_cast<TPlant>(plant) : TPlant::None;
    c.PlantName = Names()[settings[sPlantName] % Names().size()];
    c.SwapAtPrompt = settings[sSwap] % 4 == 2   ? TPlant::SymbolicLink
                     : settings[sSwap] % 4 == 3 ? TPlant::HardLink
                                                : TPlant::None;
    for (std::size_t i = 0; i < FVolumes.size(); ++i) c.Volumes.emplace_back(VolumeName(i), std::move(FVolumes[i]));
    return c;
  }


 private:
  std::size_t Offset() const { return FSize - FIn.Left(); }
  // Summed afresh each time because Cut can shrink a volume.
  std::size_t Output() const {
    std::size_t total = 0;
    for (const auto& v : FVolumes) total += v.size();
    return total;
  }
  TBytes& Volume() { return FVolumes.back(); }
  // Appends the low 32 bits, lowest byte first: -12 becomes F4 FF FF FF.
  void Word(std::int64_t value) {
    auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    for (int i = 0; i < 4; ++i) Volume().push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  void Put(const TBytes& bytes) { Volume().insert(Volume().end(), bytes.begin(), bytes.end()); }
  void Put(const std::string& text) { Volume().insert(Volume().end(), text.begin(), text.end()); }

  void Header(std::uint8_t title, std::uint8_t second) {
    // From 240 up the length word is negative and no title follows: 240 gives -1 and 255 gives
    // -16.
    int length = title < 240 ? title : 239 - title;
    Word(length);
    if (length > 0) Put(std::string(static_cast<std::size_t>(length), 'T'));
    // Where the total lies depends on the title: after one of 5 characters it is at offset 4 + 5 =
    // 9.
    FTotalAt = Volume().size();
    Word(0);  // the total, known at the end
    // The byte repeated four times: 2 gives 0x02020202. The wide type is needed because from 128
    // up the product exceeds an int32.
    Word(static_cast<std::int64_t>(second) * 0x01010101);
  }

  void PatchTotal(std::uint8_t choice) {
    static const std::int64_t fixed[] = {0, -1, 1, INT32_MAX};
    // Half the choices give the true total, held to what an int32 can carry; the rest pick a fixed
    // one, so 5 gives fixed[1] = -1.
    std::int64_t total = choice % 8 < 4 ? std::min<std::int64_t>(FBlockBytes, INT32_MAX) : fixed[choice % 8 - 4];
    TBytes& first = FVolumes.front();
    // Cut may have left the first volume shorter than this word, so only bytes within it are
    // written.
    for (std::size_t i = 0; i < 4 && FTotalAt + i < first.size(); ++i)
      first[FTotalAt + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(total) >> (8 * i));
  }

  // At kMaxVolumes nothing is added, and later operations go on appending to the last volume.
  void NextVolume() {
    if (FVolumes.size() < kMaxVolumes) FVolumes.emplace_back();
  }

  // length is written as given and need not match the name. A name that starts with the marker
  // text has no stamp and ends the volume, even if it came from a Blob.
  void Entry(const std::string& name, std::size_t length, std::int32_t stamp) {
    Word(static_cast<std::int64_t>(length));
    Put(name);
    if (name.starts_with(format::kNextDisk)) {
      NextVolume();
      return;
    }
    Word(stamp);
  }

  // The sign of the size word tells the kinds apart: positive for zlib, negative for stored.
  // Stored content must not be empty, as its word would be 0, the end word; Section passes no
  // empty piece.
  void Block(const TBytes& content, bool compressed) {
    if (compressed) {
      TBytes stream = Deflate(content, 6);
      Word(static_cast<std::int64_t>(stream.size()));
      Put(stream);
    } else {
      Word(-static_cast<std::int64_t>(content.size()));
      Put(content);
    }
    FBlockBytes += std::min(content.size(), format::kMaxBlock);
  }

  // b * 193 bytes in blocks of at most a block's size; see TOp::FileData.
  void Section(std::uint8_t b, std::uint8_t c) {
    Put(TBytes(format::kMagic, format::kMagic + 4));
    // b = 100 gives 19300 bytes, and b = 0 a magic without blocks. Bit 5 of c becomes bit 2 of the
    // pattern, which selects noise.
    TBytes content = Content(b * 193u, c >> 3);
    bool compressed = c & 1;
    for (std::size_t at = 0; at < content.size(); at += format::kMaxBlock) {
      std::size_t end = std::min(content.size(), at + format::kMaxBlock);
      Block(TBytes(content.begin() + static_cast<std::ptrdiff_t>(at), content.begin() + static_cast<std::ptrdiff_t>(end)),
            compressed);
      // c = 3 starts with zlib and alternates: zlib, stored, zlib.
      if (c & 2) compressed = !compressed;
    }
    if (!(c & 4)) Word(0);
  }

  // Appends one operation's output to the volume being built. Only Blob reads from in, which is
  // FIn or, in a repeat, a cursor of its own.
  void Run(TOp op, std::uint8_t a, std::uint8_t b, std::uint8_t c, TInput& in) {
    ++FSteps;
    switch (op) {
      case TOp::File: {
        const std::string& name = Names()[a % Names().size()];
        // With c = 15 the length word is 1 + 1 = 2 more than the name, so a reader that follows it
        // takes the first bytes of the stamp as part of the name.
        Entry(name, name.size() + (c % 8 == 7 ? 1 + (c >> 3) : 0), kStamps[b % 4]);
        break;
      }
      case TOp::Magic: {
        // Four characters of each are copied; in the second, the last two are NULs.
        static const char* wrong[] = {"EC2A", "EC\0\0", "XYZW"};
        if (a % 8 < 5)
          Put(TBytes(format::kMagic, format::kMagic + 4));
        else
          Put(TBytes(wrong[a % 8 - 5], wrong[a % 8 - 5] + 4));
        break;
      }
      case TOp::Stored: {
        // A size of 0 makes the size word 0, the same as an end word.
        TBytes content = Content(SizeClass(a, b), c);
        Word(-static_cast<std::int64_t>(content.size()));
        Put(content);
        if (content.size() <= format::kMaxBlock) FBlockBytes += content.size();
        break;
      }
      case TOp::Compressed: {
        static const int levels[] = {6, 1, 9, 0};  // level 0 stores: a full block's stream is larger than a block
        TBytes content = Content(SizeClass(a, b), c & 7);
        TBytes stream = Deflate(content, levels[c >> 6]);
        // Values 0 to 3 leave the stream whole. For example, c = 0xB1 means level 9, damage 6 (cut
        // to half) and text with pattern 1.
        int damage = (c >> 3) & 7;
        if (!stream.empty()) {
          if (damage == 4) stream[stream.size() / 2] ^= 0x55;
          if (damage == 5) stream.back() ^= 1;  // the Adler-32 no longer matches
          if (damage == 6) stream.resize(stream.size() / 2);  // cut short: zlib is only not done
          // The low four bits of a zlib stream's first byte name the method, which must be 8; 0xFF
          // has 15 there.
          if (damage == 7) stream[0] = 0xFF;
        }
        // Written after the damage, so the size word of a halved stream still matches the bytes
        // that follow.
        Word(static_cast<std::int64_t>(stream.size()));
        Put(stream);
        if (damage < 4) FBlockBytes += std::min(content.size(), format::kMaxBlock);
        break;
      }
      case TOp::Oversized: {
        static const std::int64_t words[] = {16385, 65536, INT32_MAX, INT32_MIN, -16385, -INT32_MAX};
        Word(words[a % 6]);
        Put(Content(b * 16u, c));
        break;
      }
      case TOp::Zero:
        Word(0);
        break;
      case TOp::Negative: {
        // The maximum keeps zero out, which would be an end word; b = 1 and c = 1 give -257.
        std::int64_t word[] = {-1, INT32_MIN, -std::max(1, b + 256 * c), -12};
        Word(word[a % 4]);
        break;
      }
      case TOp::Marker: {
        int next = static_cast<int>(FVolumes.size()) + 1;  // the number of the volume that follows
        std::string number;
        switch (a % 8) {
          case 2:
          case 3: {  // this volume or an earlier one: the chain goes round
            // An index into the volumes so far. With two of them, b = 3 gives 1, which is "002",
            // the volume being built.
            std::size_t back = b % FVolumes.size();
            number = back == 0 ? "arv" : Number(static_cast<int>(back) + 1);
            break;
          }
          case 4: number = Number(b % 10); break;
          case 5: number = kMarkerTexts[b % std::size(kMarkerTexts)]; break;
          case 6: number = Number(next) + "x"; break;  // what follows the three characters means nothing
          case 7: number = Number(next + 1 + b % 3); break;  // a volume further on: the next is passed over
          default: number = Number(next); break;
        }
        std::string name = std::string(format::kNextDisk) + number;
        // Entry recognises the marker text and opens the next volume; the stamp passed here is not
        // written.
        Entry(name, name.size(), 0);
        break;
      }
      case TOp::Blob: {
        // The limit to in.Left() keeps the copy inside the input. Records computes the same length
        // and must change together with this.
        std::size_t length = std::min<std::size_t>((b + 256u * c) % (kMaxBlob + 1), in.Left());
        TBytes bytes(in.Here(), in.Here() + length);
        in.Skip(length);
        switch (a % 4) {
          case 0: Put(bytes); break;
          case 1:
            Word(-static_cast<std::int64_t>(length));
            Put(bytes);
            FBlockBytes += static_cast<std::int64_t>(length);
            break;
          case 2:
            Word(static_cast<std::int64_t>(length));
            Put(bytes);
            FBlockBytes += static_cast<std::int64_t>(Inflated(bytes));
            break;
          case 3: Entry(std::string(bytes.begin(), bytes.end()), length, kStamps[0]); break;
        }
        break;
      }
      case TOp::Cut: {
        // Takes 1 to 1024 bytes, but never reaches back into an earlier volume.
        std::size_t cut = std::min<std::size_t>(1 + a + 256u * (b % 4), Volume().size());
        Volume().resize(Volume().size() - cut);
        break;
      }
      case TOp::FileData: {
        const std::string& name = Names()[a % Names().size()];
        Entry(name, name.size(), kStamps[0]);
        Section(b, c);
        break;
      }
      case TOp::Section:
        Section(b, c);
        break;
      // Neither arrives here: Run() expands Repeat itself, and the modulus excludes Count.
      case TOp::Repeat:
      case TOp::Count:
        break;
    }
  }

  const std::uint8_t* FData;
  std::size_t FSize;
  TInput FIn;
  std::vector<TBytes> FVolumes;
  std::size_t FTotalAt = 0;
  // What the counted blocks hold once inflated, the value of a true total word; PatchTotal narrows
  // it to an int32.
  std::int64_t FBlockBytes = 0;
  int FSteps = 0;
};

}  // namespace

const std::vector<std::string>& Names() {
  // Programs refer to a name by its index modulo the size of this list, so adding, removing or
  // moving one changes what saved inputs build.
  static const std::vector<std::string> names = {
      "C:\\app\\f0.bin",
      "C:\\app\\f1.bin",
      "C:\\app\\f2.bin",
      "C:\\app\\f3.bin",
      std::string(format::kFileList),
      "C:\\app\\sub\\f0.bin",
      "C:\\app\\sub",  // a file where another entry needs a folder
      "C:\\app\\sub\\deep\\f.bin",
      "f.bin",  // no drive, no folder
      "C:\\app\\..\\..\\escape.bin",
      "C:\\app\\\x1b]0;title\x07\x1b[2J.bin",
      "C:\\app\\",  // no file name
      "C:\\a:b.bin",
      "C:\\app\\FILE:LIST",  // not the list: a file named LIST
      "C:\\app\\" + std::string(300, 'n'),  // longer than a file name may be
      "C:\\app\\f0.bin\\inside",  // a file used as a folder
  };
  return names;
}

TRestoreCase Build(const std::uint8_t* data, std::size_t size) {
  return TBuilder(data, size).Run();
}

std::vector<TRecord> Records(const std::uint8_t* data, std::size_t size) {
  std::vector<TRecord> records;
  // An input shorter than the settings is one short record.
  std::size_t at = std::min(size, kSettingsSize);
  records.push_back({0, at});
  while (at < size) {
    std::size_t length = std::min(kOpSize, size - at);
    // The length must follow the rule of Run's Blob, or later records would start at the wrong
    // place. With b = 16 and c = 1 it is 16 + 256 = 272, a record of 276 bytes unless the input
    // ends sooner. A last piece under four bytes has no arguments to look at.
    if (length == kOpSize && data[at] % static_cast<int>(TOp::Count) == static_cast<int>(TOp::Blob))
      length += std::min<std::size_t>((data[at + 2] + 256u * data[at + 3]) % (kMaxBlob + 1), size - at - kOpSize);
    records.push_back({at, length});
    at += length;
  }
  return records;
}

TWriter& TWriter::Op(TOp op, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  FBytes.insert(FBytes.end(), {static_cast<std::uint8_t>(op), a, b, c});
  return *this;
}

// The length goes into b and c, low byte first: 300 bytes give b = 44 and c = 1. More than
// kMaxBlob bytes must not be passed, because the length is read modulo kMaxBlob + 1 and the tail
// would be run as operations.
TWriter& TWriter::Blob(std::uint8_t as, const std::vector<std::uint8_t>& bytes) {
  Op(TOp::Blob, as, static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(bytes.size() >> 8));
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
  return *this;
}

}  // namespace arv::fuzz::program
