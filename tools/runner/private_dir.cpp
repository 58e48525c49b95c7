#include "private_dir.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "base/platform.h"

namespace arv::runner {

namespace {

// Why a folder on the way to ours would let someone else swap what lies
// below it, or empty when it would not. Only root and this user may own it,
// and nobody else may write to it unless the sticky bit keeps them from
// renaming what is not theirs.
std::string Exposed(const std::string& path, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return path + " belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
    return path + " can be written by others and has no sticky bit";
  return {};
}

// Why base will not do, or empty when it will. A folder made in it is ours
// and private (mkdtemp: 0700); it is also safe from being renamed away and
// replaced, which would run someone else's program in place of setup (as
// root, when root runs us with a user's XDG_RUNTIME_DIR or TMPDIR), only
// when every folder from the root down to base passes Exposed.
std::string Unsuitable(const std::string& base, std::string& real) {
  char* resolved = ::realpath(base.c_str(), nullptr);
  if (!resolved) return std::strerror(errno);
  real = resolved;
  std::free(resolved);
  for (std::string path = real;; path = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1))) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (std::string why = Exposed(path, st); !why.empty()) return why;
    if (path == "/") break;
  }
  struct statvfs fs;
  if (::statvfs(real.c_str(), &fs) != 0) return std::strerror(errno);
  if (fs.f_flag & ST_NOEXEC) return "mounted noexec, programs cannot run from it";
  if (::access(real.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

TPrivateDir::TPrivateDir(const std::string& prefix) {
  std::vector<std::string> bases;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* v = std::getenv(name); v && *v) bases.emplace_back(v);
  bases.emplace_back("/tmp");
  std::string tried;
  for (const auto& base : bases) {
    std::string real;
    std::string why = Unsuitable(base, real);
    if (why.empty()) {
      // The path checked, not one through a link that may point elsewhere by now.
      platform::TErrorCode err = 0;
      std::string made = platform::MakeUniqueDirectory((real == "/" ? "" : real) + "/" + prefix, err);
      if (!err) {
        FPath = made;
        return;
      }
      why = platform::ErrorMessage(err);
    }
    tried += "\n  " + base + ": " + why;
  }
  throw std::runtime_error("cannot make a private temporary folder; tried:" + tried);
}

TPrivateDir::~TPrivateDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
  if (ec) std::fprintf(stderr, "warning: cannot remove %s: %s\n", FPath.c_str(), ec.message().c_str());
}

}  // namespace arv::runner
