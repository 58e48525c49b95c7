// Inflating the configuration file into memory.
#pragma once

#include <cstddef>

#include "base/stream.h"
#include "config/decompression_stream.h"

namespace arv::setup {

// The most configuration text that is inflated. A real configuration is a few
// hundred bytes (four values of at most 2,047 characters each, and whatever
// else its author keeps beside them); past this a file is a decompression
// bomb, which would otherwise hold the whole text in memory and write it out
// again as the temporary copy.
inline constexpr std::size_t kMaxConfigText = 1024 * 1024;

// The configuration inflates to more than kMaxConfigText. The user sees the
// text every inflation failure has.
class EConfigTooLarge : public EDecompressionError {};

// Inflates the zlib stream at Source's position and appends the text to
// Target, which ends positioned at its end. Throws EDecompressionError
// ("Error") on damaged data, and EConfigTooLarge (also "Error") once the text
// would pass kMaxConfigText; Target then holds what was inflated before.
void UnpackStream(TStream& Source, TMemoryStream& Target);

}  // namespace arv::setup
