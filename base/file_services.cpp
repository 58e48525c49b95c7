/*
 * Answers questions about paths, makes directories, sets file times and completes writes through
 * the platform layer, keeping no state of its own. A path counts as a file exactly when FileAge
 * gives a stamp, so a directory does not. Failures come back as return values and error codes.
 */
#include "file_services.h"

#include "errors.h"
#include "paths.h"
#include "stamp.h"

namespace arv {

namespace {

// What separates the components of a native path.
constexpr const char* kSeparators = kNativePathStyle == TPathStyle::Windows ? "\\/" : "/";

}  // namespace

std::optional<std::int32_t> FileAge(const std::string& path) {
  auto status = platform::EntryStatus(path);
  if (!status || status->Kind == platform::TEntryKind::Directory) return std::nullopt;
  return NearestFileDate(status->ModifiedTime);
}

bool FileExists(const std::string& path) { return FileAge(path).has_value(); }

bool DirectoryExists(const std::string& path) { return platform::IsDirectory(path); }

bool ForceDirectories(const std::string& path, std::string* failed, platform::TErrorCode* err) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  auto cut = path.find_last_of(kSeparators);
  // Parents are made first, by recursion: "/a/b" cuts at 2, then "/a" cuts at 0 and is made
  // without asking for "/". A parent that fails has already filled failed and err.
  if (cut != std::string::npos && cut > 0 && !ForceDirectories(path.substr(0, cut), failed, err))
    return false;
  platform::TErrorCode made = platform::MakeDirectory(path);
  if (made == 0) return true;
  if (failed) *failed = path;
  if (err) *err = made;
  return false;
}

bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp) {
  auto t = FileDateToDateTime(stamp);
  return t && platform::SetFileTime(file, *t);
}

bool WriteAll(const platform::TFileHandle& file, const void* buffer, std::size_t count, platform::TErrorCode& err) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    std::int64_t put = platform::WriteFile(file, bytes, count, err);
    if (put <= 0) {
      // Nothing written would leave count as it is and the loop without an end, so zero is
      // reported as a full disk.
      if (put == 0) err = platform::NoSpaceError();
      return false;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace arv
