// The two primitives of a data section that every reader shares.
#pragma once

#include <cstddef>

#include "base/stream.h"

namespace arv {

// Reads a section's four magic bytes; throws EArchiveError "Invalid archive type"
// unless the characters before the first zero byte are exactly "EC2".
void CheckMagic(TStream& source);

// Inflates one compressed block as a complete zlib stream into out (kMaxBlock
// bytes). Returns what inflate produced, also after a failure; ok is false
// when zlib reported an error.
std::size_t InflateBlock(const unsigned char* in, std::size_t size, unsigned char* out, bool& ok);

}  // namespace arv
