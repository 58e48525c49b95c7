/*
 * Compresses one block at a time with a single zlib state that lives as long as the encoder. The
 * constructor starts that state at a level from ZlibLevel, and each Compress call resets it and
 * overwrites FOut, so a stream must be used or copied before the next call.
 */
#include "pack/block_encoder.h"

#include <algorithm>

#include "pack/pack_error.h"

namespace arv::pack {

std::optional<int> ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clNone:
      return std::nullopt;
    case TCompressionLevel::clFastest:
      return 1;
    case TCompressionLevel::clDefault:
      return 6;
    case TCompressionLevel::clMax:
      return 9;
  }
  throw EPackError("Unknown compression level " + std::to_string(static_cast<int>(level)));
}

void TBlockEncoder::TDeflateEnd::operator()(z_stream* z) const {
  deflateEnd(z);
  delete z;
}

TBlockEncoder::TBlockEncoder(int zlibLevel) {
  auto z = std::make_unique<z_stream>();
  int rc = deflateInit(z.get(), zlibLevel);
  if (rc != Z_OK) throw EPackError("zlib could not start compressing (deflateInit returned " + std::to_string(rc) + ")");
  // Ownership moves only after deflateInit has succeeded, so deflateEnd never runs on a stream
  // that was not started.
  FStream.reset(z.release());
}

std::optional<std::size_t> TBlockEncoder::Compress(const unsigned char* data, std::size_t size,
                                                   std::size_t capacity) {
  // Clipping to FOut keeps deflate inside the buffer. With capacity 99, a 60-byte stream leaves
  // avail_out at 39 and the call returns 60.
  capacity = std::min(capacity, sizeof FOut);
  z_stream* z = FStream.get();
  deflateReset(z);
  z->next_in = const_cast<unsigned char*>(data);
  z->avail_in = static_cast<uInt>(size);
  z->next_out = FOut;
  z->avail_out = static_cast<uInt>(capacity);
  // With too little room deflate stops short of Z_STREAM_END; that is the
  // answer "does not fit", not a failure.
  int rc = deflate(z, Z_FINISH);
  if (rc != Z_STREAM_END) return std::nullopt;
  return capacity - z->avail_out;
}

}  // namespace arv::pack
