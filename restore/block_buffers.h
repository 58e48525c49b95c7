#pragma once

#include "block_inflater.h"
#include "base/format.h"

namespace arv {

// The two fixed buffers a block passes through, and the inflater that works
// between them. A block never holds more than kMaxBlock bytes in either form,
// so the decoder never needs more; all of it is made once per component.
struct TBlockBuffers {
  unsigned char input[format::kMaxBlock];
  unsigned char output[format::kMaxBlock];
  TBlockInflater inflater;
};

}  // namespace arv
