#include "config/decompression_stream.h"

#include <stdexcept>

namespace arv::setup {

TDecompressionStream::TDecompressionStream(TStream& Source) : source_(Source) {
  if (inflateInit(&zs_) != Z_OK) throw EDecompressionError();
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(&zs_); }

bool TDecompressionStream::FillInput() {
  if (source_exhausted_) return false;
  std::size_t got = source_.Read(input_.data(), input_.size());
  if (got == 0) {
    source_exhausted_ = true;
    return false;
  }
  zs_.next_in = input_.data();
  zs_.avail_in = static_cast<uInt>(got);
  return true;
}

std::size_t TDecompressionStream::Read(void* buffer, std::size_t count) {
  zs_.next_out = static_cast<Bytef*>(buffer);
  zs_.avail_out = static_cast<uInt>(count);
  // Whatever follows the end of the zlib stream in the source is never read:
  // the configuration is the one stream, and stray bytes behind it (padding
  // from a copy tool, say) change nothing of what it says.
  while (zs_.avail_out > 0 && !stream_ended_) {
    // A source that ends early is not a failure: the text inflated so far is
    // what the caller gets.
    if (zs_.avail_in == 0 && !FillInput()) break;
    int rc = inflate(&zs_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END)
      stream_ended_ = true;
    else if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs_.avail_in == 0))
      throw EDecompressionError();
  }
  return count - zs_.avail_out;
}

void TDecompressionStream::Write(const void*, std::size_t) {
  throw std::logic_error("a decompression stream cannot be written");
}

std::int64_t TDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::Current) return static_cast<std::int64_t>(zs_.total_out);
  throw std::logic_error("a decompression stream can only tell its position");
}

}  // namespace arv::setup
