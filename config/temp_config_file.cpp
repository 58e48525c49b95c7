#include "config/temp_config_file.h"

#include <cstdint>

#include "base/errors.h"
#include "base/paths.h"
#include "base/platform.h"
#include "config/runtime_directory.h"

namespace arv::setup {

TTempConfigFile TTempConfigFile::ForCurrentUser() {
  TRuntimeDirectory dir = RuntimeDirectory();
  return TTempConfigFile(ChildPath(dir.path, kTempConfigName), dir.error);
}

void TTempConfigFile::Write(const std::string& text) const {
  if (unusable_reason_ != 0) throw EFCreateError(path_, unusable_reason_);
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFile(path_, platform::TFileAccess::CreatePrivate, err);
  if (!file) throw EFCreateError(path_, err);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    std::int64_t n = platform::WriteFile(file, data, left, err);
    // A full disk shows here rather than at the open; to the user the copy
    // simply could not be made.
    if (n <= 0) throw EFCreateError(path_, n < 0 ? err : platform::NoSpaceError());
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void TTempConfigFile::Delete() const noexcept {
  if (unusable_reason_ == 0) platform::DeleteFile(path_);
}

}  // namespace arv::setup
