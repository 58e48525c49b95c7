// The primitives of the format that every reader shares: the archive cursor
// uses them on the caller's thread, and on its reading thread when it
// decodes ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive_cursor.h"
#include "base/stream.h"

namespace arv {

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
