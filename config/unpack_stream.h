// Inflating the configuration file into memory.
#pragma once

#include "base/stream.h"

namespace arv::setup {

// Inflates the zlib stream at Source's position and appends the text to
// Target, which ends positioned at its end. Throws EDecompressionError
// ("Error") on damaged data; Target then holds what was inflated before.
void UnpackStream(TStream& Source, TMemoryStream& Target);

}  // namespace arv::setup
