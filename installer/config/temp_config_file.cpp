#include "installer/config/temp_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/config/runtime_directory.h"
#include "restore/errors.h"
#include "restore/stream.h"

namespace arv::setup {

TTempConfigFile TTempConfigFile::ForCurrentUser() {
  TRuntimeDirectory dir = RuntimeDirectory();
  return TTempConfigFile(dir.path + "/" + kTempConfigName, dir.error);
}

void TTempConfigFile::Write(const std::string& text) const {
  if (unusable_reason_ != 0) throw EFCreateError(path_, unusable_reason_);
  TFileHandle file(open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) throw EFCreateError(path_, errno);
  // A copy left by an earlier run keeps its old mode through O_CREAT.
  if (fchmod(file.get(), 0600) != 0) throw EFCreateError(path_, errno);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(file.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    // A full disk shows here rather than at the open; to the user the copy
    // simply could not be made.
    if (n <= 0) throw EFCreateError(path_, n < 0 ? errno : ENOSPC);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void TTempConfigFile::Delete() const noexcept {
  if (unusable_reason_ == 0) unlink(path_.c_str());
}

}  // namespace arv::setup
