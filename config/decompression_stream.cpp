#include "config/decompression_stream.h"

#include <stdexcept>

namespace arv::setup {

TDecompressionStream::TDecompressionStream(TStream& Source) : FSource(Source) {
  if (inflateInit(&FZs) != Z_OK) throw EDecompressionError();
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(&FZs); }

bool TDecompressionStream::FillInput() {
  if (FSourceExhausted) return false;
  std::size_t got = FSource.Read(FInput.data(), FInput.size());
  if (got == 0) {
    FSourceExhausted = true;
    return false;
  }
  FZs.next_in = FInput.data();
  FZs.avail_in = static_cast<uInt>(got);
  return true;
}

std::size_t TDecompressionStream::Read(void* buffer, std::size_t count) {
  FZs.next_out = static_cast<Bytef*>(buffer);
  FZs.avail_out = static_cast<uInt>(count);
  // Whatever follows the end of the zlib stream in the source is never read:
  // the configuration is the one stream, and stray bytes behind it (padding
  // from a copy tool, say) change nothing of what it says.
  while (FZs.avail_out > 0 && !FStreamEnded) {
    // A source that ends early is not a failure: the text inflated so far is
    // what the caller gets.
    if (FZs.avail_in == 0 && !FillInput()) break;
    int rc = inflate(&FZs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END)
      FStreamEnded = true;
    else if (rc != Z_OK && !(rc == Z_BUF_ERROR && FZs.avail_in == 0))
      throw EDecompressionError();
  }
  return count - FZs.avail_out;
}

void TDecompressionStream::Write(const void*, std::size_t) {
  throw std::logic_error("a decompression stream cannot be written");
}

std::int64_t TDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::Current) return static_cast<std::int64_t>(FZs.total_out);
  throw std::logic_error("a decompression stream can only tell its position");
}

}  // namespace arv::setup
