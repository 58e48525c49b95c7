#include "installer/config/runtime_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace arv::setup {

namespace {

std::string UserName() {
  uid_t uid = geteuid();
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name[0])
    return found->pw_name;
  return std::to_string(uid);
}

std::string TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// 0 when st describes a directory this user owns, made private if it was not.
int CheckOwnedDirectory(const std::string& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != geteuid()) return EPERM;
  if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return errno;
  return 0;
}

int CheckXdgDirectory(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return errno;
  return CheckOwnedDirectory(path, st);
}

// The fallback lies in a shared directory, so it must not be a link someone planted.
int MakeFallbackDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return errno;
  return CheckOwnedDirectory(path, st);
}

}  // namespace

TRuntimeDirectory RuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg && CheckXdgDirectory(xdg) == 0) return {xdg, 0};
  std::string fallback = TempDirectory() + "/runtime-" + UserName();
  return {fallback, MakeFallbackDirectory(fallback)};
}

}  // namespace arv::setup
