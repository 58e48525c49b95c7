// The archive format as readers see it: the records an archive is made of
// (header, entries, blocks) and the primitives that read them. The archive
// cursor uses them on the caller's thread, and the decode-ahead thread on
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/stream.h"

namespace arv {

struct TArchiveHeader {
  std::string Title;  // only when asked for: a restore passes over it
  std::int32_t TotalSize = 0;
  std::int32_t SecondValue = 0;  // the writer's; it means nothing to a reader
};

enum class TEntryType {
  File,    // a file entry (the file-ID list among them): its stamp and data section follow
  Marker,  // a continuation marker: the archive goes on in another volume
  End,     // the end word
};

struct TEntry {
  TEntryType Type = TEntryType::End;
  std::string Name;  // as stored; for a marker its whole name
};

enum class TBlockType {
  End,         // the section's end word
  Data,        // a block's decoded bytes
  PassedOver,  // a block that was not to be decoded
  Oversized,   // a block too large for any reader's buffers: passed over, never read
};

struct TBlock {
  TBlockType Type = TBlockType::End;
  const unsigned char* Data = nullptr;  // Size decoded bytes, valid until the next block
  std::size_t Size = 0;
  std::int64_t Payload = 0;  // the block's bytes in the archive
  std::int64_t Offset = 0;   // where the payload begins in its volume
  bool Compressed = false;   // a zlib stream, rather than bytes stored as they are
  bool Damaged = false;      // the zlib stream failed; Data holds what inflate produced before it
};

enum class TBlockRead {
  Decode,    // the block's content
  PassOver,  // nothing but its size word
  Payload,   // its payload as stored, not inflated (Data and Size are the payload)
};

// What may follow what after the header: an entry; after a file entry its
// stamp, then its data section (the magic, then blocks up to the section's
// end word), then the next entry. A continuation marker or the end word says
// the last thing a volume says; a continuation volume opens with a section.
// The cursor checks every call against it and the decode-ahead thread reads
// by it, so the order is written here alone.
enum class TRecord { Entry, Stamp, Section, Block, Nothing };

class TRecordOrder {
 public:
  explicit TRecordOrder(TRecord first = TRecord::Nothing) : FNext(first) {}
  TRecord Next() const { return FNext; }
  void Read(TEntryType type) { FNext = type == TEntryType::File ? TRecord::Stamp : TRecord::Nothing; }
  void ReadStamp() { FNext = TRecord::Section; }
  void ReadMagic() { FNext = TRecord::Block; }
  void Read(TBlockType type) {
    if (type == TBlockType::End) FNext = TRecord::Entry;
  }

 private:
  TRecord FNext;
};

// The next length word that is not negative (a negative word stands for
// nothing): an entry name's length, or 0 for the end word.
std::int32_t ReadLengthWord(TStream& source);
TEntryType EntryTypeOf(std::string_view name);

// Reads a section's four magic bytes; throws EArchiveError "Invalid archive type"
// unless the characters before the first zero byte are exactly "EC2".
void CheckMagic(TStream& source);

// Reads a block's size word: a block of Type End for the section's end word;
// otherwise Payload, Compressed and Offset (where the payload begins) are
// set, with Type Oversized when the payload is larger than any block may be.
// Nothing of the payload is read.
TBlock ReadBlockWord(TStream& source);

// Inflates one compressed block as a complete zlib stream into out (kMaxBlock
// bytes). Returns what inflate produced, also after a failure; ok is false
// when zlib reported an error.
std::size_t InflateBlock(const unsigned char* in, std::size_t size, unsigned char* out, bool& ok);

}  // namespace arv
