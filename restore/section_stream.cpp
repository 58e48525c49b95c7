/*
 * Serves reads and seeks from one window of an open file. The constructor checks the window
 * against the file's size, then puts the file at the window's start. From there the file's own
 * position stays at offset_ + pos_, which is why Seek can move it by the difference alone.
 */
#include "section_stream.h"

#include <algorithm>

#include "errors.h"

namespace arv {

TSectionStream::TSectionStream(const std::string& path, std::int64_t offset, std::int64_t length)
    : file_(path, TFileMode::OpenRead), offset_(offset), length_(length) {
  if (offset < 0 || length < 0 || file_.Seek(0, TSeekOrigin::End) < offset + length) throw EReadError();
  file_.Seek(offset_, TSeekOrigin::Beginning);
}

std::size_t TSectionStream::Read(void* buffer, std::size_t count) {
  // Seek sets no upper limit, so pos_ may pass length_: with length_ 10 and pos_ 15 the difference
  // is -5, raised to 0 before the cast to an unsigned count.
  std::int64_t left = std::max<std::int64_t>(length_ - pos_, 0);
  std::size_t got = file_.Read(buffer, static_cast<std::size_t>(std::min<std::int64_t>(left, count)));
  pos_ += static_cast<std::int64_t>(got);
  return got;
}

void TSectionStream::Write(const void*, std::size_t) {
  throw EWriteError("Cannot write to \"" + file_.FileName() + "\": it is opened for reading only");
}

std::int64_t TSectionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? pos_ : length_;
  std::int64_t pos = base + offset;
  if (pos < 0) throw EReadError();
  if (pos != pos_) file_.Seek(pos - pos_, TSeekOrigin::Current);
  pos_ = pos;
  return pos_;
}

}  // namespace arv
