// A read-only stream that inflates one zlib stream (RFC 1950) read from another stream.
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "base/stream.h"

namespace arv::setup {

// Any error inflate reports (damaged header, damaged deflate data, wrong
// Adler-32) reaches the user as the bare text "Error".
class EDecompressionError : public EBackupError {
 public:
  EDecompressionError() : EBackupError("Error") {}
};

class TDecompressionStream : public TStream {
 public:
  // Source is read from its current position, in chunks, as inflate asks for input.
  explicit TDecompressionStream(TStream& Source);
  ~TDecompressionStream() override;
  TDecompressionStream(const TDecompressionStream&) = delete;
  TDecompressionStream& operator=(const TDecompressionStream&) = delete;

  // Fills the request while inflated data lasts; fewer bytes when the source
  // runs dry first, then 0. Throws EDecompressionError on any inflate error.
  std::size_t Read(void* buffer, std::size_t count) override;
  // The stream is read-only and moves only forwards.
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  bool FillInput();

  TStream& FSource;
  z_stream FZs{};
  std::array<unsigned char, 4096> FInput{};
  bool FSourceExhausted = false;
  bool FStreamEnded = false;
};

}  // namespace arv::setup
