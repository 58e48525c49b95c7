#include "file_services.h"

#include "paths.h"
#include "stamp.h"

namespace arv {

std::optional<std::int32_t> FileAge(const std::string& path) {
  auto status = platform::EntryStatus(path);
  if (!status || status->Kind == platform::TEntryKind::Directory) return std::nullopt;
  return DateTimeToFileDate(status->ModifiedTime);
}

bool FileExists(const std::string& path) { return FileAge(path).has_value(); }

bool DirectoryExists(const std::string& path) { return platform::IsDirectory(path); }

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  auto cut = path.find_last_of(kNativePathStyle == TPathStyle::Windows ? "\\/" : "/");
  if (cut != std::string::npos && cut > 0 && !ForceDirectories(path.substr(0, cut))) return false;
  return platform::MakeDirectory(path) == 0;
}

bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp) {
  auto t = FileDateToDateTime(stamp);
  return t && platform::SetFileTime(file, *t);
}

}  // namespace arv
