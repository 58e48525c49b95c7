// Byte streams: the archive volumes, the target files and in-memory buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace arv {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; fewer only at the end of the stream.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes or throws EWriteError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  // Reads exactly count bytes or throws EReadError ("Stream read error").
  void ReadBuffer(void* buffer, std::size_t count);
  std::int32_t ReadInt32();  // little-endian
  // Reads exactly length bytes as text, grown piece by piece so that a damaged
  // length word fails at the end of the stream instead of allocating first.
  std::string ReadString(std::size_t length);
  std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
};

enum class TFileMode {
  OpenRead,   // an existing file, read only (a directory is refused)
  OpenReadRegular,  // an existing regular file, read only; a FIFO or device is refused without waiting
  OpenWrite,  // an existing file, write only, not truncated, never through a symbolic link
  Create,     // created or truncated, read and write; a symbolic link standing there is replaced
};

// A file stream. Reads go through a buffer so that the many small reads of
// the archive format cost few system calls; writes go straight to the file and
// a short or failed write throws EWriteError naming the file.
class TFileStream : public TStream {
 public:
  // Throws EFOpenError (OpenRead, OpenWrite) or EFCreateError (Create).
  TFileStream(const std::string& path, TFileMode mode);
  // A file opened for writing elsewhere, known by path in messages.
  TFileStream(const std::string& path, platform::TFileHandle handle);
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  const std::string& FileName() const { return FPath; }
  const platform::TFileHandle& Handle() const { return FHandle; }
  // The open file, taken from the stream, which can do nothing more.
  platform::TFileHandle TakeHandle() { return std::move(FHandle); }

 private:
  std::string FPath;
  platform::TFileHandle FHandle;
  std::vector<unsigned char> FBuffer;  // read-ahead; empty for write streams
  std::size_t FBufferPos = 0;
  std::size_t FBufferLen = 0;
  std::int64_t FFilePos = 0;  // file offset of FBuffer[FBufferLen]
};

// A growable in-memory stream.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<unsigned char> bytes) : FData(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  const std::vector<unsigned char>& Bytes() const { return FData; }
  std::vector<unsigned char>& Bytes() { return FData; }

 private:
  std::vector<unsigned char> FData;
  std::size_t FPos = 0;
};

}  // namespace arv
