#pragma once

#include "format.h"

namespace arv {

// The two fixed buffers a block passes through. A block never holds more than
// kMaxBlock bytes in either form, so the decoder never needs more.
struct TBlockBuffers {
  unsigned char input[format::kMaxBlock];
  unsigned char output[format::kMaxBlock];
};

}  // namespace arv
