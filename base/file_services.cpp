#include "file_services.h"

#include <vector>

#include "errors.h"
#include "stamp.h"

namespace arv {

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
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash), failed, err))
    return false;
  platform::TErrorCode made = platform::MakeDirectory(path);
  if (made == 0) return true;
  if (failed) *failed = path;
  if (err) *err = made;
  return false;
}

namespace {

std::string CreateFailure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  std::string reason = platform::IsLinkError(err)
                           ? "It is a symbolic link, and a restore never follows one below its directory."
                           : platform::ErrorMessage(err);
  return "Cannot create " + what + " \"" + path + "\". " + reason;
}

}  // namespace

void TTargets::Place(const std::string& target, const std::string& restoreDir) {
  std::size_t from = 0;
  if (!restoreDir.empty() && target.size() > restoreDir.size() && target.starts_with(restoreDir)) {
    anchor_.assign(restoreDir);
    if (anchor_.size() > 1 && anchor_.back() == '/') anchor_.pop_back();
    from = restoreDir.size();
  } else {
    anchor_.assign(1, !target.empty() && target[0] == '/' ? '/' : '.');
  }
  count_ = 0;
  while (from <= target.size()) {
    std::size_t end = target.find('/', from);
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
  for (std::size_t i = 0; i < count; ++i) path += (path.empty() || path.back() == '/' ? "" : "/") + names_[i];
  return path;
}

platform::TFileHandle TTargets::OpenDirectories(bool create) {
  platform::TErrorCode err = 0;
  if (!anchorDir_ || openAnchor_ != anchor_) {
    anchorDir_ = {};
    std::string failed;
    if (create && !ForceDirectories(anchor_, &failed, &err))
      throw EBackupError(CreateFailure("directory", failed, err));
    anchorDir_ = platform::OpenDirectory(anchor_, err);
    if (!anchorDir_) throw EBackupError(CreateFailure("directory", anchor_, err));
    openAnchor_ = anchor_;
  }
  platform::TFileHandle dir;
  const platform::TFileHandle* at = &anchorDir_;
  for (std::size_t i = 0; i + 1 < count_; ++i) {
    dir = platform::OpenSubdirectory(*at, names_[i], create, err);
    if (!dir) throw EBackupError(CreateFailure("directory", Joined(i + 1), err));
    at = &dir;
  }
  return dir;
}

TTargetFile TTargets::Create(const std::string& target, const std::string& restoreDir) {
  Place(target, restoreDir);
  if (count_ == 0) throw EFCreateError(target, "It names a directory.");
  platform::TFileHandle below = OpenDirectories(true);
  platform::TErrorCode err = 0;
  TTargetFile file;
  file.Handle = platform::CreateFileIn(below ? below : anchorDir_, names_[count_ - 1], err);
  if (!file.Handle) throw EFCreateError(target, err);
  file.Identity = platform::FileIdentity(file.Handle);
  return file;
}

platform::TFileHandle TTargets::Reopen(const std::string& target, const std::string& restoreDir,
                                       const platform::TFileIdentity& identity) {
  Place(target, restoreDir);
  platform::TErrorCode err = 0;
  platform::TFileHandle file;
  try {
    platform::TFileHandle below = OpenDirectories(false);
    if (count_ > 0) file = platform::OpenFileIn(below ? below : anchorDir_, names_[count_ - 1], err);
  } catch (const EBackupError&) {
    throw EFOpenError(target, "Its directory is gone or has been replaced.");
  }
  if (!file) throw EFOpenError(target, err);
  if (!(platform::FileIdentity(file) == identity))
    throw EFOpenError(target, "Another file stands at its name now.");
  return file;
}

TTargetFile CreateTarget(const std::string& target, const std::string& restoreDir) {
  return TTargets().Create(target, restoreDir);
}

platform::TFileHandle ReopenTarget(const std::string& target, const std::string& restoreDir,
                                   const platform::TFileIdentity& identity) {
  return TTargets().Reopen(target, restoreDir, identity);
}

bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp) {
  auto t = FileDateToDateTime(stamp);
  return t && platform::SetFileTime(file, *t);
}

}  // namespace arv
