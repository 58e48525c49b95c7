/*
 * Implements the shared reading helpers and two streams, one over a platform file handle and one
 * over a byte vector. The helpers are built on the virtual Read, so they work for any stream. A
 * file stream opened read-only fetches ahead into FBuffer, which leaves the system's file position
 * ahead of the position callers see; Seek works out the difference. Failures of the platform calls
 * surface as exceptions.
 */
#include "stream.h"

#include <algorithm>
#include <cstring>

#include "errors.h"

namespace arv {

namespace {
// Large enough that the archive's many small fields and 16 KiB payloads cost
// few system calls; small enough to stay out of the way of the page cache.
constexpr std::size_t kReadAhead = 256 * 1024;

std::string WriteFailure(const std::string& path, platform::TErrorCode err) {
  return "Cannot write to file \"" + path + "\". " + platform::ErrorMessage(err);
}
}  // namespace

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A zero count never reaches Read. After a short read the bytes that were there have already
  // been consumed.
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

std::int32_t TStream::ReadInt32() {
  unsigned char b[4];
  ReadBuffer(b, 4);
  // Each byte is widened to unsigned before shifting, so a high top byte does not shift into a
  // sign bit: 01 02 00 00 gives 513.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                   static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

std::string TStream::ReadString(std::size_t length) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string text;
  while (length > 0) {
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. If the stream ends early,
    // ReadBuffer throws with text at most one piece longer than what was really read.
    std::size_t piece = std::min(length, kPiece), old = text.size();
    text.resize(old + piece);
    ReadBuffer(text.data() + old, piece);
    length -= piece;
  }
  return text;
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : FPath(path) {
  using platform::TFileAccess;
  platform::TErrorCode err = 0;
  TFileAccess access = mode == TFileMode::OpenRead          ? TFileAccess::Read
                       : mode == TFileMode::OpenReadRegular ? TFileAccess::ReadRegular
                       : mode == TFileMode::OpenWrite       ? TFileAccess::WriteExisting
                                                            : TFileAccess::CreateReplacing;
  FHandle = platform::OpenFile(path, access, err);
  if (!FHandle) {
    // A failed Create has its own exception type; the other modes share EFOpenError.
    if (mode == TFileMode::Create) throw EFCreateError(path, err);
    throw EFOpenError(path, err);
  }
  // An empty FBuffer is what marks a stream as unbuffered, and Read tests for it. Streams opened
  // with Create stay unbuffered though they can be read.
  if (mode == TFileMode::OpenRead || mode == TFileMode::OpenReadRegular) FBuffer.resize(kReadAhead);
}

// Takes over the handle. FBuffer stays empty, and FFilePos starts at 0 whatever the handle's own
// position is.
TFileStream::TFileStream(const std::string& path, platform::TFileHandle handle)
    : FPath(path), FHandle(std::move(handle)) {}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // One platform read may return less than was asked, so the loop goes on until count is met or a
  // read returns 0, the end of the file. With count zero nothing is read.
  while (done < count) {
    if (FBufferPos < FBufferLen) {
      std::size_t n = std::min(count - done, FBufferLen - FBufferPos);
      std::memcpy(out + done, FBuffer.data() + FBufferPos, n);
      FBufferPos += n;
      done += n;
      continue;
    }
    // Large requests bypass the buffer; small ones refill it.
    bool direct = FBuffer.empty() || count - done >= FBuffer.size();
    unsigned char* dest = direct ? out + done : FBuffer.data();
    std::size_t want = direct ? count - done : FBuffer.size();
    platform::TErrorCode err = 0;
    std::int64_t got = platform::ReadFile(FHandle, dest, want, err);
    if (got < 0) throw EReadError();
    if (got == 0) break;
    // Counts all that the system delivered, even bytes still waiting in the buffer.
    FFilePos += got;
    if (direct) {
      done += static_cast<std::size_t>(got);
    } else {
      FBufferPos = 0;
      FBufferLen = static_cast<std::size_t>(got);
    }
  }
  return done;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
  if (FBufferLen > FBufferPos) Seek(0, TSeekOrigin::Current);  // drop read-ahead before writing
  auto* in = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    platform::TErrorCode err = 0;
    std::int64_t put = platform::WriteFile(FHandle, in, count, err);
    if (put < 0) throw EWriteError(WriteFailure(FPath, err));
    // Zero bytes written is reported as a full disk; otherwise the loop would repeat without
    // progress.
    if (put == 0) throw EWriteError(WriteFailure(FPath, platform::NoSpaceError()));
    in += put;
    count -= static_cast<std::size_t>(put);
    FFilePos += put;
  }
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // The caller's position is FFilePos less the unread bytes. After a first refill of 262144 bytes
  // of which 100 were taken, 262144 - 262044 gives 100.
  std::int64_t logical = FFilePos - static_cast<std::int64_t>(FBufferLen - FBufferPos);
  if (origin == TSeekOrigin::Current) {
    // Moves within the read-ahead cost nothing.
    if (offset >= 0 ? static_cast<std::uint64_t>(offset) <= FBufferLen - FBufferPos
                    : static_cast<std::uint64_t>(-offset) <= FBufferPos) {
      FBufferPos = static_cast<std::size_t>(static_cast<std::int64_t>(FBufferPos) + offset);
      return logical + offset;
    }
    // The system's position is ahead by the unread bytes, so a relative move is made absolute
    // first: from 100, a move of 300000 becomes 300100 from the beginning.
    offset += logical;
    origin = TSeekOrigin::Beginning;
  }
  platform::TErrorCode err = 0;
  std::int64_t pos = platform::SeekFile(
      FHandle, offset, origin == TSeekOrigin::Beginning ? platform::TSeekFrom::Beginning : platform::TSeekFrom::End,
      err);
  if (pos < 0) throw EReadError();
  // State changes only once the system call has succeeded; a failed seek leaves position and
  // buffer as they were.
  FBufferPos = FBufferLen = 0;
  FFilePos = pos;
  return pos;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may place FPos past the end, where the unsigned subtraction below would wrap to a huge
  // count.
  if (FPos >= FData.size()) return 0;
  std::size_t n = std::min(count, FData.size() - FPos);
  std::memcpy(buffer, FData.data() + FPos, n);
  FPos += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  // Overwrites in place and grows only as needed. With 4 bytes held and FPos at 6, writing 2 bytes
  // makes the size 8 and leaves bytes 4 and 5 zero.
  if (FPos + count > FData.size()) FData.resize(FPos + count);
  std::memcpy(FData.data() + FPos, buffer, count);
  FPos += count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                      : origin == TSeekOrigin::Current ? static_cast<std::int64_t>(FPos)
                                                       : static_cast<std::int64_t>(FData.size());
  std::int64_t pos = base + offset;
  // Tested before the cast, which would turn a negative position into a huge one. There is no
  // upper limit here: the data grows only when something is written.
  if (pos < 0) throw EReadError();
  FPos = static_cast<std::size_t>(pos);
  return pos;
}

}  // namespace arv
