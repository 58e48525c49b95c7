/*
 * Presents a window of a file as a stream whose positions start at zero, and converts the window's
 * description to and from text. The constructor opens the file, checks the window against its size
 * and moves to the window's start. From then on FFile stands at FOffset + FPos, and Read and Seek
 * move both together.
 */
#include "section_stream.h"

#include <algorithm>
#include <charconv>

#include "errors.h"

namespace arv {

namespace {

[[noreturn]] void Malformed(const std::string& text) {
  throw EArchiveError("\"" + text + "\" does not name a section as OFFSET:LENGTH:PATH");
}

std::int64_t Number(const std::string& text, std::size_t from, std::size_t to) {
  std::int64_t value = -1;
  auto [end, ec] = std::from_chars(text.data() + from, text.data() + to, value);
  // An empty field sets ec, and the end test refuses trailing characters, as in "12x".
  if (ec != std::errc() || end != text.data() + to || value < 0) Malformed(text);
  return value;
}

}  // namespace

std::string FormatSection(const TSection& section) {
  return std::to_string(section.Offset) + ":" + std::to_string(section.Length) + ":" + section.Path;
}

TSection ParseSection(const std::string& text) {
  std::size_t first = text.find(':');
  std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos || second + 1 == text.size()) Malformed(text);
  // Only the first two colons split: "100:50:C:\A" gives offset 100, length 50 and path "C:\A".
  return {text.substr(second + 1), Number(text, 0, first), Number(text, first + 1, second)};
}

TSectionStream::TSectionStream(const TSection& section)
    : FFile(section.Path, TFileMode::OpenRead), FOffset(section.Offset), FLength(section.Length) {
  // Compared by difference: offset and length come from outside, and their sum may not fit.
  std::int64_t size = FFile.Seek(0, TSeekOrigin::End);
  // FOffset > size is tested before the subtraction, so the difference is never negative. An empty
  // section at the very end of the file passes.
  if (FOffset < 0 || FLength < 0 || FOffset > size || FLength > size - FOffset) throw EReadError();
  FFile.Seek(FOffset, TSeekOrigin::Beginning);
}

std::size_t TSectionStream::Read(void* buffer, std::size_t count) {
  // Seek may leave FPos past FLength; the difference is then negative and counts as nothing left.
  std::int64_t left = std::max<std::int64_t>(FLength - FPos, 0);
  std::size_t got = FFile.Read(buffer, static_cast<std::size_t>(std::min<std::int64_t>(left, count)));
  FPos += static_cast<std::int64_t>(got);
  return got;
}

void TSectionStream::Write(const void*, std::size_t) {
  throw EWriteError("Cannot write to \"" + FFile.FileName() + "\": it is opened for reading only");
}

std::int64_t TSectionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? FPos : FLength;
  std::int64_t pos = 0;
  // A negative position is refused because it would reach file bytes before the section.
  if (__builtin_add_overflow(base, offset, &pos) || pos < 0) throw EReadError();
  if (pos != FPos) FFile.Seek(pos - FPos, TSeekOrigin::Current);
  FPos = pos;
  return FPos;
}

}  // namespace arv
