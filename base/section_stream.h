// A stretch of a file read as a stream of its own: an archive stored inside a
// larger file (the single-file installer) is restored in place, without being
// copied out first.
#pragma once

#include <cstdint>
#include <string>

#include "stream.h"

namespace arv {

// Where a stretch of a file lies.
struct TSection {
  std::string Path;
  std::int64_t Offset = 0, Length = 0;
};

// The single-file installer's runner names, in this environment variable, the
// section of its own file that holds the product archive; setup then restores
// from there instead of from setup.arv beside itself.
inline constexpr const char* kArchiveSectionVariable = "ARV_SETUP_ARCHIVE";

// A section as text: "OFFSET:LENGTH:PATH", the path last so that it may hold colons.
std::string FormatSection(const TSection& section);
// Throws EArchiveError quoting text when it is not of that form.
TSection ParseSection(const std::string& text);

class TSectionStream : public TStream {
 public:
  // Throws EFOpenError when the file cannot be opened and EReadError when it
  // is shorter than the section.
  explicit TSectionStream(const TSection& section);

  // Reads stop at the section's end, as they would at a file's end.
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;  // read-only: throws EWriteError
  // Positions count from the section's start.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  TFileStream FFile;
  std::int64_t FOffset, FLength;
  std::int64_t FPos = 0;
};

}  // namespace arv
