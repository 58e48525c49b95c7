/*
 * Takes the pieces of an archive from a stream one at a time and inflates a block's payload once
 * it is in memory. The functions share no state: the stream readers start at the current position,
 * so the caller keeps to the format's order and reads or skips each payload itself.
 */
#include "archive_format.h"

#include <zlib.h>

#include <cstring>
#include <string_view>

#include "base/errors.h"
#include "base/format.h"

namespace arv {

std::int32_t ReadLengthWord(TStream& source) {
  std::int32_t length;
  do length = source.ReadInt32();
  while (length < 0);
  return length;
}

TEntryType EntryTypeOf(std::string_view name) {
  return name.starts_with(format::kNextDisk) ? TEntryType::Marker : TEntryType::File;
}

void CheckMagic(TStream& source) {
  char magic[4];
  source.ReadBuffer(magic, 4);
  std::size_t len = 0;
  while (len < 4 && magic[len] != 0) ++len;
  if (std::string_view(magic, len) != format::kMagicText) throw EArchiveError("Invalid archive type");
}

TBlock ReadBlockWord(TStream& source) {
  std::int32_t word = source.ReadInt32();
  TBlock block;
  if (word == 0) return block;
  // The sign tells how the payload is stored, the magnitude how long it is: -100 means 100 bytes
  // stored as they are, 100 means 100 bytes of zlib data. Widening before negating keeps the
  // lowest 32-bit value from overflowing.
  block.Payload = word < 0 ? -static_cast<std::int64_t>(word) : word;
  block.Compressed = word > 0;
  block.Offset = source.Position();
  // A payload larger than a block may be is never read into a block's buffers.
  block.Type = block.Payload > static_cast<std::int64_t>(format::kMaxBlock) ? TBlockType::Oversized : TBlockType::Data;
  return block;
}

std::size_t InflateBlock(const unsigned char* in, std::size_t size, unsigned char* out, bool& ok) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) < 0) {
    ok = false;
    return 0;
  }
  zs.next_in = const_cast<unsigned char*>(in);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(format::kMaxBlock);
  ok = inflate(&zs, Z_NO_FLUSH) >= 0;
  std::size_t produced = zs.total_out;
  inflateEnd(&zs);
  return produced;
}

}  // namespace arv
