// A cheap look at the start of a zlib stream, to tell when a faster inflater
// is bound to reach exactly zlib's result.
#pragma once

#include <cstddef>

namespace arv {

// True when the deflate data after the 2-byte zlib header begins with a final
// block (so the stream has only that one block) that is stored, or that uses
// dynamic Huffman codes which zlib accepts and which leave no room for
// interpretation: at most 286 literal/length and 30 distance symbols, every
// code complete, no code-length repeat before the first length or past the
// last, and an end-of-block code. Fixed-code blocks are refused, because
// symbols 286 and 287 and distance codes 30 and 31 are invalid to zlib but
// decodable to other inflaters, and only decoding the block would show them.
// A false answer says nothing about the stream, only that it is not checked.
bool IsStrictSingleBlock(const unsigned char* in, std::size_t size);

}  // namespace arv
