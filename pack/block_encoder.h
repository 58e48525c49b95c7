// Turning a run of file bytes into the payload of one compressed block.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "base/format.h"
#include "base/format.h"

namespace arv::pack {

// The zlib level a compression level stands for; nullopt for clNone, which stores everything.
std::optional<int> ZlibLevel(TCompressionLevel level);

// Compresses block-sized runs into complete zlib streams (RFC 1950), one
// stream per block, so that the reader can inflate every block on its own with
// a fresh state. One deflate state is kept and reset between blocks: setting it
// up costs far more than compressing 16 KiB.
class TBlockEncoder {
 public:
  explicit TBlockEncoder(int zlibLevel);

  // Compresses size bytes (at most kMaxBlock) into a stream of at most capacity
  // bytes, also at most kMaxBlock. Returns the stream's length, its bytes in
  // Output(), or nullopt when the stream would be longer than capacity. A
  // capacity below size therefore also asks "does it pay to compress?".
  std::optional<std::size_t> Compress(const unsigned char* data, std::size_t size, std::size_t capacity);
  const unsigned char* Output() const { return FOut; }

 private:
  struct TDeflateEnd {
    void operator()(z_stream* z) const;
  };
  std::unique_ptr<z_stream, TDeflateEnd> FStream;
  unsigned char FOut[format::kMaxBlock];
};

}  // namespace arv::pack
