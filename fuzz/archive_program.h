// A small program that builds archive volumes from the parts of the format,
// so that a fuzzer mutates headers, entries, data sections, blocks and
// continuation markers rather than bytes, and reaches chains that go round,
// continuations that are passed over and files cut across volumes at once.
//
// A program is a settings record of kSettingsSize bytes followed by
// operations of kOpSize bytes each: an operation code and three arguments
// a, b, c. Only a Blob operation carries more: its bytes follow its record.
// Past the end of the input every byte reads as zero, and every code and
// argument is taken modulo its range, so that any bytes are a program.
//
// The first volume is a.arv and starts with the header the settings
// describe; the operations append to the volume being built. A marker ends it
// and starts the next (a.002, a.003, up to kMaxVolumes), whatever volume the
// marker itself names: it may name the next one, an earlier one, a missing
// one, 000 or no number at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "restore_run.h"

namespace arv::fuzz::program {

inline constexpr std::size_t kSettingsSize = 8;
inline constexpr std::size_t kOpSize = 4;
inline constexpr int kMaxVolumes = 8;
inline constexpr std::size_t kMaxBlob = 16384 + 64;

// The settings record, byte by byte.
enum TSetting : std::size_t {
  sFlags,      // bit 0 skipping, bit 1 skipping by restore mode, bit 2 full paths, bit 3 the disk prompt
  sTitle,      // title length; 240 and above a negative length word
  sTotal,      // total size: the bytes the blocks hold, or 0, -1, 1, the largest int32
  sSecond,     // the second header value
  sPlant,      // what stands at a target before the run (TPlant; past its range nothing)
  sPlantName,  // whose target: an index into Names()
  sSwap,       // what the disk handler puts in for the cut file: 2 a symbolic link, 3 a hard link
  sSpare,
};

enum class TOp : std::uint8_t {
  File,        // an entry: a = name, b = stamp, c = a length word longer than the name when c % 8 == 7
  Magic,       // a section's magic: a % 8 below 5 right, else "EC2A", "EC", "XYZW"
  Stored,      // a stored block: a, b = its size (SizeClass), c = its bytes' pattern
  Compressed,  // a zlib block: a, b = inflated size, c = pattern (bits 0-2), damage (3-5), level (6-7)
  Oversized,   // a size word past any block's limit (a), and only b * 16 bytes of its payload
  Zero,        // an int32 0: a section's end word, or the archive's end word
  Negative,    // a negative length word: -1, the least int32, -(b + 256 c) or -12
  Marker,      // "NEXT:DISK" + a number, and the next volume begins. a % 8: 0 and 1 the next
               // volume's, 2 and 3 this or an earlier volume's (b), 4 000 to 009 (b), 5 a text
               // that is no number (b), 6 the next's with more after it, 7 one further on
  Blob,        // a = as what (raw, stored block, zlib block, entry name), b + 256 c = length; bytes follow
  Cut,         // cuts 1 + a + 256 (b % 4) bytes off the volume being built
  Repeat,      // runs the last a % 4 + 1 operations b % 8 + 1 times more
  FileData,    // a complete file entry: name a, b * 193 bytes, c = blocks (bit 0 zlib, bit 1 mixed,
               // bit 2 no end word, so that a marker may cut it), pattern c >> 3
  Section,     // a data section alone, as FileData: a leading section of a continuation volume
  Count,
};

// The stored names a File operation draws from: the writer's, the file-ID
// list, names that clash with one another, and names a restore must refuse.
const std::vector<std::string>& Names();

// The restore that the program describes, volumes built.
TRestoreCase Build(const std::uint8_t* data, std::size_t size);

// Where each record of a program lies: the settings first, then one per
// operation (a Blob with its bytes). The mutator moves whole records.
struct TRecord {
  std::size_t Offset, Size;
};
std::vector<TRecord> Records(const std::uint8_t* data, std::size_t size);

// Writes programs (the seeds).
class TWriter {
 public:
  explicit TWriter(std::vector<std::uint8_t> settings) : FBytes(std::move(settings)) {
    FBytes.resize(kSettingsSize);
  }
  TWriter& Op(TOp op, std::uint8_t a = 0, std::uint8_t b = 0, std::uint8_t c = 0);
  TWriter& Blob(std::uint8_t as, const std::vector<std::uint8_t>& bytes);
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
};

}  // namespace arv::fuzz::program
