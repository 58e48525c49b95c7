#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "block_inflater.h"
#include "base/format.h"
#include "base/stream.h"

namespace arv {

// A block's bytes in one of its two forms. It holds the most a block may
// hold, and every way in is bounded by that: a read or an inflate of more
// fails loudly (std::length_error) in every build instead of writing past
// the end, where no sanitizer would see it inside the larger structures
// these buffers live in.
class TBlockBuffer {
 public:
  static constexpr std::size_t kSize = format::kMaxBlock;

  // Reads exactly size bytes ("Stream read error" when the stream ends first).
  void ReadFull(TStream& source, std::size_t size) { source.ReadBuffer(FBytes, Checked(size)); }
  // Reads up to size bytes; returns how many arrived.
  std::size_t ReadUpTo(TStream& source, std::size_t size) { return source.Read(FBytes, Checked(size)); }
  // Inflates the first size bytes of in into this buffer (at most kSize bytes
  // come out); ok as the inflater's verdict.
  std::size_t InflateFrom(TBlockInflater& inflater, const TBlockBuffer& in, std::size_t size, bool& ok) {
    return inflater.Inflate(in.FBytes, Checked(size), FBytes, ok);
  }
  const unsigned char* Data() const { return FBytes; }

 private:
  static std::size_t Checked(std::size_t size) {
    if (size > kSize)
      throw std::length_error("a block of " + std::to_string(size) + " bytes does not fit a buffer of " +
                              std::to_string(kSize));
    return size;
  }

  unsigned char FBytes[kSize];
};

// The two buffers a block passes through, and the inflater that works
// between them; made once per cursor.
struct TBlockBuffers {
  TBlockBuffer Input;
  TBlockBuffer Output;
  TBlockInflater Inflater;
};

}  // namespace arv
