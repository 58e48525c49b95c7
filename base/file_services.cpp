#include "file_services.h"

#include <string_view>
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

// The root a path starts from ("/", "C:\\", "\\"), or "" for a relative one.
std::string_view RootOf(std::string_view path) {
  if (kNativePathStyle == TPathStyle::Windows && path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]))
    return path.substr(0, 3);
  return !path.empty() && IsSeparator(path[0]) ? path.substr(0, 1) : std::string_view();
}

std::string CreateFailure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  std::string reason = platform::IsLinkError(err)
                           ? "It is a symbolic link, and a restore never follows one below its directory."
                           : platform::ErrorMessage(err);
  return "Cannot create " + what + " \"" + path + "\". " + reason;
}

}  // namespace

void TTargets::Place(const std::string& target, const std::string& restoreDir) {
  std::size_t from;
  if (!restoreDir.empty() && target.size() > restoreDir.size() && target.starts_with(restoreDir)) {
    anchor_.assign(restoreDir);
    if (anchor_.size() > RootOf(anchor_).size() && IsSeparator(anchor_.back())) anchor_.pop_back();
    from = restoreDir.size();
  } else {
    std::string_view root = RootOf(target);
    anchor_.assign(root.empty() ? std::string_view(".") : root);
    from = root.size();
  }
  count_ = 0;
  while (from <= target.size()) {
    std::size_t end = target.find_first_of(kSeparators, from);
    if (end == std::string::npos) end = target.size();
    if (end > from) {
      if (count_ == names_.size()) names_.emplace_back();
      names_[count_++].assign(target, from, end - from);
    }
    from = end + 1;
  }
}

std::string TTargets::Joined(std::size_t count) const {
  std::string path = anchor_;
  for (std::size_t i = 0; i < count; ++i) path = ChildPath(path, names_[i]);
  return path;
}

const platform::TFileHandle& TTargets::OpenDirectories(bool create) {
  platform::TErrorCode err = 0;
  if (!anchorDir_ || openAnchor_ != anchor_) {
    anchorDir_ = {};
    opened_.clear();
    std::string failed;
    if (create && !ForceDirectories(anchor_, &failed, &err))
      throw EBackupError(CreateFailure("directory", failed, err));
    anchorDir_ = platform::OpenDirectory(anchor_, err);
    if (!anchorDir_) throw EBackupError(CreateFailure("directory", anchor_, err));
    openAnchor_ = anchor_;
  }
  const platform::TFileHandle* at = &anchorDir_;
  std::size_t depth = count_ - 1;
  for (std::size_t i = 0; i < depth; ++i) {
    if (i < opened_.size() && opened_[i].name == names_[i] &&
        platform::IsDirectoryIn(*at, names_[i], opened_[i].identity)) {
      at = &opened_[i].handle;
      continue;
    }
    opened_.resize(i);  // what lay below a directory that changed is no longer known
    platform::TFileHandle dir = platform::OpenSubdirectory(*at, names_[i], create, err);
    if (!dir) throw EBackupError(CreateFailure("directory", Joined(i + 1), err));
    platform::TFileIdentity identity = platform::FileIdentity(dir);
    opened_.push_back({names_[i], std::move(dir), identity});
    at = &opened_.back().handle;
  }
  return *at;
}

platform::TFileHandle TTargets::Create(const std::string& target, const std::string& restoreDir) {
  Place(target, restoreDir);
  if (count_ == 0) throw EFCreateError(target, "It names a directory.");
  platform::TErrorCode err = 0;
  if (count_ > 1 && anchorDir_ && openAnchor_ == anchor_) {
    // Mostly every directory is there and nothing stands at the name: one
    // call checks the whole way and makes the file. Anything else (a missing
    // directory, a link, something to replace) takes the walk below.
    below_.clear();
    for (std::size_t i = 0; i < count_; ++i) (below_ += names_[i]) += Separator(kNativePathStyle);
    below_.pop_back();
    platform::TFileHandle file = platform::CreateFileBelow(anchorDir_, below_, err);
    if (file) return file;
  }
  const platform::TFileHandle& dir = OpenDirectories(true);
  platform::TFileHandle file = platform::CreateFileIn(dir, names_[count_ - 1], err);
  if (!file) throw EFCreateError(target, err);
  return file;
}

platform::TFileHandle TTargets::Reopen(const std::string& target, const std::string& restoreDir,
                                       const platform::TFileIdentity& identity) {
  Place(target, restoreDir);
  platform::TErrorCode err = 0;
  platform::TFileHandle file;
  try {
    if (count_ > 0) file = platform::OpenFileIn(OpenDirectories(false), names_[count_ - 1], err);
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
