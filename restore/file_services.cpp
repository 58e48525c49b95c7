/*
 * Answers questions about files and folders and makes or stamps them, with plain POSIX calls and
 * stamp.h for the time conversion.
 */
#include "file_services.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "stamp.h"

namespace arv {

std::optional<std::int32_t> FileAge(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a dangling link still has an age and counts as existing,
  // while a link to a folder is no folder here.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return DateTimeToFileDate(st.st_mtim.tv_sec);
}

bool FileExists(const std::string& path) { return FileAge(path).has_value(); }

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  auto slash = path.find_last_of('/');
  // Parents come first: for "a/b/c" the recursion makes "a", then "a/b".
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash))) return false;
  // EEXIST is fine when someone else made the folder since the check above.
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(path));
}

bool FileSetDate(int fd, std::int32_t stamp) {
  auto t = FileDateToDateTime(stamp);
  if (!t) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the stamp is the modification time only
  times[1].tv_sec = *t;
  times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0;
}

}  // namespace arv
