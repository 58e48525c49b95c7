// A stretch of a file read as a stream of its own: an archive stored inside a
// larger file (the single-file installer) is restored in place, without being
// copied out first.
#pragma once

#include <cstdint>
#include <string>

#include "stream.h"

namespace arv {

class TSectionStream : public TStream {
 public:
  // The bytes [offset, offset + length) of the file at path. Throws
  // EFOpenError when the file cannot be opened and EReadError when it is
  // shorter than the section.
  TSectionStream(const std::string& path, std::int64_t offset, std::int64_t length);

  // Reads stop at the section's end, as they would at a file's end.
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;  // read-only: throws EWriteError
  // Positions count from the section's start.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  TFileStream file_;
  std::int64_t offset_, length_;
  std::int64_t pos_ = 0;
};

}  // namespace arv
