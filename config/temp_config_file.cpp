#include "config/temp_config_file.h"

#include <cstdint>

#include "base/errors.h"
#include "base/paths.h"
#include "base/platform.h"
#include "config/runtime_directory.h"

namespace arv::setup {

TTempConfigFile TTempConfigFile::ForCurrentUser() {
  TRuntimeDirectory dir = RuntimeDirectory();
  TTempConfigFile copy;
  copy.FDirectory = dir.Path;
  copy.FUnusableReason = dir.Error;
  copy.FOwnFolder = dir.OwnFolder;
  if (copy.FOwnFolder) platform::RemoveWhenSignalled({}, copy.FDirectory);
  return copy;
}

// The name a failure names: for a copy not yet made, the pattern of its name.
std::string TTempConfigFile::PathShown() const {
  if (!FPath.empty() || FDirectory.empty()) return FPath;
  return ChildPath(FDirectory, std::string(kRunCopyPrefix) + "XXXXXX" + kRunCopySuffix);
}

void TTempConfigFile::Write(const std::string& text) {
  platform::TErrorCode err = FUnusableReason;
  platform::TFileHandle file;
  if (err == 0 && !FDirectory.empty() && FPath.empty()) {
    std::string made;
    file = platform::CreateUniqueFile(FDirectory, kRunCopyPrefix, kRunCopySuffix, made, err);
    if (file) FPath = made;
  } else if (err == 0) {
    file = platform::OpenFile(FPath, platform::TFileAccess::CreatePrivate, err);
  }
  if (!file) throw EFCreateError(PathShown(), err);
  platform::RemoveWhenSignalled(FPath, FOwnFolder ? FDirectory : std::string());
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    std::int64_t n = platform::WriteFile(file, data, left, err);
    // A full disk shows here rather than at the open; to the user the copy
    // simply could not be made.
    if (n <= 0) throw EFCreateError(FPath, n < 0 ? err : platform::NoSpaceError());
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void TTempConfigFile::Delete() const noexcept {
  if (FUnusableReason != 0) return;
  if (!FPath.empty() || FOwnFolder) platform::RemoveWhenSignalled({}, {});
  if (!FPath.empty()) platform::DeleteFile(FPath);
  if (FOwnFolder) platform::RemoveEmptyDirectory(FDirectory);
}

}  // namespace arv::setup
