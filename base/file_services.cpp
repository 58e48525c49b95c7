#include "file_services.h"

#include <vector>

#include "errors.h"
#include "paths.h"
#include "stamp.h"

namespace arv {

namespace {

// What separates the components of a native path.
constexpr const char* kSeparators = kNativePathStyle == TPathStyle::Windows ? "\\/" : "/";
bool IsSeparator(char c) { return c == '/' || (kNativePathStyle == TPathStyle::Windows && c == '\\'); }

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
  if (cut != std::string::npos && cut > 0 && !ForceDirectories(path.substr(0, cut), failed, err))
    return false;
  platform::TErrorCode made = platform::MakeDirectory(path);
  if (made == 0) return true;
  if (failed) *failed = path;
  if (err) *err = made;
  return false;
}

namespace {

// Where a target lies: the directory it must stay beneath, and the names below it.
struct TPlace {
  std::string anchor;
  std::vector<std::string> names;  // directories, then the file
};

// The root a path starts from ("/", "C:\", "\"), or "" for a relative one.
std::string RootOf(const std::string& path) {
  if (kNativePathStyle == TPathStyle::Windows && path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]))
    return path.substr(0, 3);
  return !path.empty() && IsSeparator(path[0]) ? path.substr(0, 1) : std::string();
}

TPlace PlaceOf(const std::string& target, const std::string& restoreDir) {
  TPlace place;
  std::string below;
  if (!restoreDir.empty() && target.size() > restoreDir.size() && target.starts_with(restoreDir)) {
    place.anchor = restoreDir;
    if (place.anchor.size() > RootOf(place.anchor).size() && IsSeparator(place.anchor.back())) place.anchor.pop_back();
    below = target.substr(restoreDir.size());
  } else {
    std::string root = RootOf(target);
    place.anchor = root.empty() ? "." : root;
    below = target.substr(root.size());
  }
  std::size_t start = 0;
  while (start <= below.size()) {
    std::size_t end = below.find_first_of(kSeparators, start);
    if (end == std::string::npos) end = below.size();
    if (end > start) place.names.push_back(below.substr(start, end - start));
    start = end + 1;
  }
  return place;
}

std::string Join(const TPlace& place, std::size_t count) {
  std::string path = place.anchor;
  for (std::size_t i = 0; i < count; ++i) path = ChildPath(path, place.names[i]);
  return path;
}

std::string CreateFailure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  std::string reason = platform::IsLinkError(err)
                           ? "It is a symbolic link, and a restore never follows one below its directory."
                           : platform::ErrorMessage(err);
  return "Cannot create " + what + " \"" + path + "\". " + reason;
}

// Opens (or with create, makes) the directories of place, one inside the other.
platform::TFileHandle OpenDirectories(const TPlace& place, bool create) {
  platform::TErrorCode err = 0;
  std::string failed;
  // The restore directory itself is the user's choice: made as it is named, links and all.
  if (create && !ForceDirectories(place.anchor, &failed, &err))
    throw EBackupError(CreateFailure("directory", failed, err));
  platform::TFileHandle dir = platform::OpenDirectory(place.anchor, err);
  if (!dir) throw EBackupError(CreateFailure("directory", place.anchor, err));
  for (std::size_t i = 0; i + 1 < place.names.size(); ++i) {
    dir = platform::OpenSubdirectory(dir, place.names[i], create, err);
    if (!dir) throw EBackupError(CreateFailure("directory", Join(place, i + 1), err));
  }
  return dir;
}

}  // namespace

TTargetFile CreateTarget(const std::string& target, const std::string& restoreDir) {
  TPlace place = PlaceOf(target, restoreDir);
  if (place.names.empty()) throw EFCreateError(target, "It names a directory.");
  platform::TFileHandle dir = OpenDirectories(place, true);
  platform::TErrorCode err = 0;
  TTargetFile file;
  file.Handle = platform::CreateFileIn(dir, place.names.back(), err);
  if (!file.Handle) throw EFCreateError(target, err);
  file.Identity = platform::FileIdentity(file.Handle);
  return file;
}

platform::TFileHandle ReopenTarget(const std::string& target, const std::string& restoreDir,
                                   const platform::TFileIdentity& identity) {
  TPlace place = PlaceOf(target, restoreDir);
  platform::TErrorCode err = 0;
  platform::TFileHandle file;
  try {
    platform::TFileHandle dir = OpenDirectories(place, false);
    if (!place.names.empty()) file = platform::OpenFileIn(dir, place.names.back(), err);
  } catch (const EBackupError&) {
    throw EFOpenError(target, "Its directory is gone or has been replaced.");
  }
  if (!file) throw EFOpenError(target, err);
  if (!(platform::FileIdentity(file) == identity))
    throw EFOpenError(target, "Another file stands at its name now.");
  return file;
}

bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp) {
  auto t = FileDateToDateTime(stamp);
  return t && platform::SetFileTime(file, *t);
}

}  // namespace arv
