// The platform layer on Linux (and any POSIX system).
#include "platform.h"
#include "platform_reasons.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace arv::platform {

std::string ErrorMessage(TErrorCode code) {
  const char* own = OwnReason(code);
  return own ? own : std::strerror(code);
}
TErrorCode NoSpaceError() { return ENOSPC; }

TNativeHandle TFileHandle::Invalid() { return -1; }

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = other.Release();
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (FHandle >= 0) ::close(FHandle);
}

TNativeHandle TFileHandle::Release() {
  TNativeHandle h = FHandle;
  FHandle = Invalid();
  return h;
}

TFileHandle::operator bool() const { return FHandle >= 0; }

namespace {

// The reason an open descriptor is not what the caller may use, or 0.
TErrorCode Unwanted(int fd, bool regularOnly) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return regularOnly && !S_ISREG(st.st_mode) ? NotRegularFileError() : 0;
}

}  // namespace

TFileHandle OpenFile(const std::string& path, TFileAccess access, TErrorCode& err) {
  int fd = -1;
  bool regularOnly = false;
  switch (access) {
    case TFileAccess::Read:
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case TFileAccess::ReadRegular:
      // Without O_NONBLOCK a FIFO would hold the open until someone writes to it.
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      regularOnly = true;
      break;
    case TFileAccess::WriteExisting:
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
      break;
    case TFileAccess::CreateReplacing: {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) != 0) break;
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
      break;
    }
    case TFileAccess::CreatePrivate:
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
      // A FIFO nobody reads answers a non-blocking open for writing so.
      if (fd < 0 && errno == ENXIO) {
        err = NotRegularFileError();
        return {};
      }
      regularOnly = true;
      break;
  }
  if (fd < 0) {
    err = errno;
    return {};
  }
  TFileHandle file(fd);
  if (TErrorCode reason = Unwanted(fd, regularOnly)) {
    err = reason;
    return {};
  }
  // A file left by an earlier run keeps its old mode through O_CREAT.
  if (access == TFileAccess::CreatePrivate && ::fchmod(fd, 0600) != 0) {
    err = errno;
    return {};
  }
  return file;
}

TFileHandle CreateUniqueFile(const std::string& directory, const std::string& prefix, const std::string& suffix,
                             std::string& path, TErrorCode& err) {
  std::string pattern = directory + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // O_CREAT | O_EXCL with mode 0600: whatever stands at a name is never opened.
  int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    path = pattern;
    return {};
  }
  path = name.data();
  return TFileHandle(fd);
}

std::int64_t ReadFile(const TFileHandle& file, void* buffer, std::size_t count, TErrorCode& err) {
  for (;;) {
    ssize_t got = ::read(file.Get(), buffer, count);
    if (got >= 0) return got;
    if (errno != EINTR) {
      err = errno;
      return -1;
    }
  }
}

std::int64_t WriteFile(const TFileHandle& file, const void* buffer, std::size_t count, TErrorCode& err) {
  for (;;) {
    ssize_t put = ::write(file.Get(), buffer, count);
    if (put >= 0) return put;
    if (errno != EINTR) {
      err = errno;
      return -1;
    }
  }
}

std::int64_t SeekFile(const TFileHandle& file, std::int64_t offset, TSeekFrom origin, TErrorCode& err) {
  off_t pos = ::lseek(file.Get(), offset, origin == TSeekFrom::Beginning ? SEEK_SET : SEEK_END);
  if (pos < 0) err = errno;
  return pos;
}

bool SetFileTime(const TFileHandle& file, std::time_t time) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time;
  times[1].tv_nsec = 0;
  return ::futimens(file.Get(), times) == 0;
}

std::optional<TEntryStatus> EntryStatus(const std::string& path, bool followLinks) {
  TErrorCode err = 0;
  return EntryStatus(path, followLinks, err);
}

namespace {
TEntryStatus StatusOf(const struct stat& st) {
  TEntryStatus status;
  status.Kind = S_ISREG(st.st_mode)   ? TEntryKind::File
                : S_ISDIR(st.st_mode) ? TEntryKind::Directory
                : S_ISLNK(st.st_mode) ? TEntryKind::Link
                                      : TEntryKind::Other;
  status.Size = st.st_size;
  status.ModifiedTime = st.st_mtim.tv_sec;
  status.ModifiedNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  status.Mode = st.st_mode & 07777;
  status.Device = st.st_dev;
  status.Node = st.st_ino;
  status.Links = st.st_nlink;
  return status;
}
}  // namespace

std::optional<TEntryStatus> EntryStatus(const std::string& path, bool followLinks, TErrorCode& err) {
  struct stat st;
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    err = errno;
    return std::nullopt;
  }
  return StatusOf(st);
}

std::string ReadLink(const std::string& path, TErrorCode& err) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) {
      err = errno;
      return {};
    }
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TErrorCode MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err != EEXIST) return err;
  return IsDirectory(path) ? 0 : ENOTDIR;  // something else stands there
}

TErrorCode DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

TErrorCode SetMode(const std::string& path, std::uint32_t mode) {
  return ::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(mode & 07777), AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

TErrorCode SetModifiedTime(const std::string& path, std::time_t time) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time;
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

TErrorCode MakeLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
}

std::uint32_t CreationMask() {
  // Linux tells the mask without changing it; elsewhere it must be set to be read.
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return mask & 0777;
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask & 0777;
}

bool IsAdministrator() { return ::geteuid() == 0; }

std::optional<TDiskSpace> FreeSpace(const std::string& path, TErrorCode& err) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) {
    err = errno;
    return std::nullopt;
  }
  std::int64_t unit = fs.f_frsize ? static_cast<std::int64_t>(fs.f_frsize) : static_cast<std::int64_t>(fs.f_bsize);
  return TDiskSpace{static_cast<std::int64_t>(fs.f_bavail) * unit, unit, (fs.f_flag & ST_RDONLY) != 0};
}

TFileHandle OpenDirectory(const std::string& path, TErrorCode& err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) err = errno;
  return TFileHandle(fd);
}

TFileHandle OpenSubdirectory(const TFileHandle& dir, const std::string& name, bool create, TErrorCode& err,
                             bool* made) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir.Get(), name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && create) {
    // A directory this restore makes is its own until the restore ends.
    if (::mkdirat(dir.Get(), name.c_str(), made ? 0700 : 0777) == 0) {
      if (made) *made = true;
    } else if (errno != EEXIST) {
      err = errno;
      return {};
    }
    fd = ::openat(dir.Get(), name.c_str(), kFlags);
  }
  if (fd < 0) {
    err = errno;
    // A link to a directory and one to a file answer differently; both are links.
    struct stat st;
    if (err == ENOTDIR && ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      err = ELOOP;
  }
  return TFileHandle(fd);
}

TFileHandle CreateNewFileIn(const TFileHandle& dir, const std::string& name, std::uint32_t mode, TErrorCode& err) {
  int fd = ::openat(dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode & 0777));
  if (fd < 0) err = errno;
  return TFileHandle(fd);
}

TFileHandle CreateNamelessFileIn(const TFileHandle& dir, std::uint32_t mode, TErrorCode& err) {
#ifdef O_TMPFILE
  int fd = ::openat(dir.Get(), ".", O_RDWR | O_TMPFILE | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
  if (fd < 0) {
    err = errno;
    // Filesystems without nameless files answer in several ways.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT) err = ENOSYS;
  }
  return TFileHandle(fd);
#else
  err = ENOSYS;
  return {};
#endif
}

TErrorCode LinkFileIn(const TFileHandle& file, const TFileHandle& dir, const std::string& name) {
  if (::linkat(file.Get(), "", dir.Get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != EPERM && errno != ENOENT) return errno;
  // Without the capability AT_EMPTY_PATH asks for, the descriptor's own entry in /proc links it.
  std::string self = "/proc/self/fd/" + std::to_string(file.Get());
  return ::linkat(AT_FDCWD, self.c_str(), dir.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

bool IsExistsError(TErrorCode err) { return err == EEXIST; }

TFileHandle OpenDirectoryBelow(const TFileHandle& dir, const std::string& path, TErrorCode& err) {
#ifdef SYS_openat2
  open_how how{};
  // RESOLVE_NO_SYMLINKS refuses a link at every component, the last one
  // included, with ELOOP (O_NOFOLLOW would answer ENOTDIR there).
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  long fd = ::syscall(SYS_openat2, dir.Get(), path.c_str(), &how, sizeof how);
  if (fd >= 0) return TFileHandle(static_cast<int>(fd));
  err = errno;
  // A link on the way answers ELOOP; one that would lead out of dir, EXDEV.
  if (err == EXDEV) err = ELOOP;
#else
  err = ENOSYS;
#endif
  return {};
}

bool IsMissingError(TErrorCode err) { return err == ENOENT; }
bool IsUnsupportedError(TErrorCode err) { return err == ENOSYS || err == ENAMETOOLONG || err == E2BIG || err == EINVAL; }

TErrorCode RenameIn(const TFileHandle& dir, const std::string& from, const std::string& to) {
  return ::renameat(dir.Get(), from.c_str(), dir.Get(), to.c_str()) == 0 ? 0 : errno;
}

TErrorCode DeleteIn(const TFileHandle& dir, const std::string& name) {
  return ::unlinkat(dir.Get(), name.c_str(), 0) == 0 ? 0 : errno;
}

TErrorCode RemoveDirectoryIn(const TFileHandle& dir, const std::string& name) {
  // unlinkat refuses a link with ENOTDIR, so nothing behind one is touched.
  return ::unlinkat(dir.Get(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool IsNotEmptyError(TErrorCode err) { return err == ENOTEMPTY || err == EEXIST; }

std::string ReadLinkIn(const TFileHandle& dir, const std::string& name, TErrorCode& err) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlinkat(dir.Get(), name.c_str(), buf.data(), buf.size());
    if (n < 0) {
      err = errno;
      return {};
    }
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

TErrorCode MakeLinkIn(const TFileHandle& dir, const std::string& name, const std::string& target) {
  return ::symlinkat(target.c_str(), dir.Get(), name.c_str()) == 0 ? 0 : errno;
}

TErrorCode HardLinkIn(const TFileHandle& fromDir, const std::string& from, const TFileHandle& toDir,
                      const std::string& to) {
  return ::linkat(fromDir.Get(), from.c_str(), toDir.Get(), to.c_str(), 0) == 0 ? 0 : errno;
}

bool IsCannotLinkError(TErrorCode err) {
  return err == EXDEV || err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS;
}

TFileHandle OpenFileIn(const TFileHandle& dir, const std::string& name, TErrorCode& err) {
  // Non-blocking, so that a FIFO put there never holds the open.
  TFileHandle file(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!file) err = errno;
  else if (::fstat(file.Get(), &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = NotRegularFileError();
  else return file;
  return {};
}

TErrorCode SetModifiedTimeIn(const TFileHandle& dir, const std::string& name, TFileTime time) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.Seconds), static_cast<long>(time.Nanoseconds)}};
  return ::utimensat(dir.Get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

TErrorCode SetHandleMode(const TFileHandle& file, std::uint32_t mode) {
  return ::fchmod(file.Get(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

TErrorCode SetHandleTime(const TFileHandle& file, TFileTime time) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.Seconds), static_cast<long>(time.Nanoseconds)}};
  return ::futimens(file.Get(), times) == 0 ? 0 : errno;
}

TErrorCode CloseFile(TFileHandle& file) {
  // The descriptor is gone whatever close answers; EINTR must not be retried on Linux.
  int fd = file.Release();
  return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

TErrorCode SyncFile(const TFileHandle& file) { return ::fsync(file.Get()) == 0 ? 0 : errno; }

bool CanSyncFileSystem() { return true; }

TErrorCode SyncFileSystem(const TFileHandle& file) { return ::syncfs(file.Get()) == 0 ? 0 : errno; }

std::optional<TEntryStatus> EntryStatusIn(const TFileHandle& dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return StatusOf(st);
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

unsigned UsableCores() {
#ifdef __linux__
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

bool IsProcessRunning(std::uint32_t pid) {
  return pid > 0 && pid <= static_cast<std::uint32_t>(INT32_MAX) &&
         (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool IsDirectoryIn(const TFileHandle& dir, const std::string& name, const TFileIdentity& identity) {
  struct stat st;
  return ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         TFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} == identity;
}

std::optional<TFileIdentity> FileIdentityIn(const TFileHandle& dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return TFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsLinkError(TErrorCode err) { return err == ELOOP; }

TFileIdentity FileIdentity(const TFileHandle& file) {
  struct stat st;
  if (::fstat(file.Get(), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {
// The names in an open directory stream, which is closed.
std::vector<std::string> Names(DIR* dir, TErrorCode& err) {
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  if (errno != 0) err = errno;
  ::closedir(dir);
  return names;
}
}  // namespace

std::vector<std::string> ListDirectory(const std::string& path, TErrorCode& err) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    err = errno;
    return {};
  }
  return Names(dir, err);
}

std::vector<std::string> ListDirectoryIn(const TFileHandle& dir, TErrorCode& err) {
  int fd = ::openat(dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!d) {
    err = errno;
    if (fd >= 0) ::close(fd);
    return {};
  }
  return Names(d, err);
}

std::optional<std::tm> LocalTime(std::time_t time) {
  std::tm tm{};
  if (!::localtime_r(&time, &tm)) return std::nullopt;
  return tm;
}

namespace {

constexpr std::time_t kDay = 86400;

// Days from 1970-01-01 to the first of month (1..12) of year, proleptic Gregorian.
std::int64_t DaysToMonth(std::int64_t year, int month) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// The seconds of a local reading as if local time were UTC, fields out of
// range carried over as mktime carries them.
std::time_t WallSeconds(const std::tm& tm) {
  std::int64_t month = tm.tm_mon, year = std::int64_t{tm.tm_year} + 1900;
  year += month >= 0 ? month / 12 : (month - 11) / 12;
  month -= (month >= 0 ? month / 12 : (month - 11) / 12) * 12;
  std::int64_t days = DaysToMonth(year, static_cast<int>(month) + 1) + tm.tm_mday - 1;
  return static_cast<std::time_t>(days * kDay + std::int64_t{tm.tm_hour} * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// The offset from UTC in force throughout the local day that begins at
// wallDay (see WallSeconds), when no change of offset falls within a day of
// it and the day's first and last second read back right (a zone that
// counts leap seconds is off by them); nothing otherwise. Every local time of
// such a day has exactly one reading in UTC. The last day asked about is
// remembered, with the zone it was worked out in: a restore stamps file
// after file with nearby times.
std::optional<long> SteadyOffset(std::time_t wallDay) {
  struct TZone {
    const char* Names[2];
    long West;
    int Daylight;
    bool operator==(const TZone&) const = default;
  };
  struct TDay {
    std::time_t WallDay = 1;  // never a day's start
    TZone Zone{};
    std::optional<long> Offset;
  };
  thread_local TDay cached;
  // What tzset() last set: a process that changes its zone is told apart.
  TZone zone{{tzname[0], tzname[1]}, timezone, daylight};
  if (wallDay == cached.WallDay && cached.Zone == zone) return cached.Offset;
  cached.WallDay = wallDay;
  cached.Zone = zone;
  cached.Offset.reset();
  std::tm before{}, after{}, first{}, last{};
  std::time_t early = wallDay - kDay, late = wallDay + 2 * kDay;  // outside the day whatever the offset
  if (!::localtime_r(&early, &before) || !::localtime_r(&late, &after) || before.tm_gmtoff != after.tm_gmtoff)
    return cached.Offset;
  std::time_t start = wallDay - before.tm_gmtoff, end = start + kDay - 1;
  if (::localtime_r(&start, &first) && ::localtime_r(&end, &last) && WallSeconds(first) == wallDay &&
      WallSeconds(last) == wallDay + kDay - 1)
    cached.Offset = before.tm_gmtoff;
  return cached.Offset;
}

}  // namespace

std::optional<std::time_t> FromLocalTime(const std::tm& tm) {
  // mktime reads the zone's rules from disk again on every call when TZ is
  // not set, a stat of /etc/localtime per stamped file, and searches for the
  // time with several conversions. Where the offset is steady all day, the
  // reading in UTC follows from the offset alone. Days with a change of offset
  // go to mktime, which knows how it resolves them.
  std::time_t wall = WallSeconds(tm);
  std::time_t wallDay = wall - ((wall % kDay) + kDay) % kDay;
  if (auto offset = SteadyOffset(wallDay)) return wall - *offset;
  std::tm probe = tm;
  probe.tm_isdst = -1;
  std::time_t t = std::mktime(&probe);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

namespace {

// This user's entry in the user database (its strings live in buf), or null.
const passwd* UserEntry(passwd& pw, std::vector<char>& buf) {
  buf.resize(16384);
  passwd* found = nullptr;
  return ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 ? found : nullptr;
}

std::string UserName() {
  passwd pw{};
  std::vector<char> buf;
  const passwd* entry = UserEntry(pw, buf);
  return entry && entry->pw_name[0] ? entry->pw_name : std::to_string(::geteuid());
}

std::string TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// 0 when st describes a directory of this user's that nobody else can write to.
int CheckPrivateDirectory(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::geteuid()) return ForeignDirectoryError();
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return SharedDirectoryError();
  return 0;
}

// The variable is the session's own word, so a link there is followed.
int CheckXdgDirectory(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return CheckPrivateDirectory(st);
}

// The fallback lies in a shared directory, so it must not be a link someone
// planted, nor a directory someone else made or opened up.
int MakeFallbackDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  return CheckPrivateDirectory(st);
}

}  // namespace

std::string RuntimeDirectory(TErrorCode& err) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg && CheckXdgDirectory(xdg) == 0) return xdg;
  std::string fallback = TempDirectory() + "/runtime-" + UserName();
  err = MakeFallbackDirectory(fallback);
  return fallback;
}

std::string MakePrivateTemporaryDirectory(TErrorCode& err) {
  return MakeUniqueDirectory(TempDirectory() + "/runtime-" + UserName() + "-", err);
}

std::string MakeUniqueDirectory(const std::string& prefix, TErrorCode& err) {
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    err = errno;
    return pattern;
  }
  return name.data();
}

namespace {

// Reads both pipes to their ends together, so that neither fills up and stalls the program.
TErrorCode DrainOutputs(const TFileHandle& out, const TFileHandle& err, TProgramResult& result) {
  pollfd fds[2] = {{out.Get(), POLLIN, 0}, {err.Get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return 0;
}

bool MakePipe(TFileHandle& read, TFileHandle& write, TErrorCode& err) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    err = errno;
    return false;
  }
  read = TFileHandle(fds[0]);
  write = TFileHandle(fds[1]);
  return true;
}

struct TSpawnActions {
  posix_spawn_file_actions_t Actions;
  TSpawnActions() { posix_spawn_file_actions_init(&Actions); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&Actions); }
};

}  // namespace

std::optional<TProgramResult> RunProgram(const std::vector<std::string>& argv, TErrorCode& err) {
  TFileHandle outRead, outWrite, errRead, errWrite;
  if (!MakePipe(outRead, outWrite, err) || !MakePipe(errRead, errWrite, err)) return std::nullopt;
  TSpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.Actions, outWrite.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.Actions, errWrite.Get(), STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = ::posix_spawnp(&pid, args[0], &spawn.Actions, nullptr, args.data(), environ); rc != 0) {
    err = rc;
    return std::nullopt;
  }
  outWrite = TFileHandle();
  errWrite = TFileHandle();
  TProgramResult result;
  TErrorCode drained = DrainOutputs(outRead, errRead, result);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (drained) {
    err = drained;
    return std::nullopt;
  }
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void RemoveEmptyDirectory(const std::string& path) noexcept { ::rmdir(path.c_str()); }

namespace {

// What a terminating signal removes. The handler may read them only while
// armed is set, so they are written with it clear.
char signalledFile[PATH_MAX];
char signalledFolder[PATH_MAX];
volatile sig_atomic_t armed = 0;
bool handlersInstalled = false;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls: unlink, rmdir, sigaction, raise.
void RemoveAndEnd(int signal) {
  if (armed) {
    if (signalledFile[0]) ::unlink(signalledFile);
    if (signalledFolder[0]) ::rmdir(signalledFolder);
  }
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

void InstallRemovalHandlers() {
  for (int signal : kEndingSignals) {
    struct sigaction current{};
    ::sigaction(signal, nullptr, &current);
    // Started with the signal ignored (nohup, a shell's background job): that stays so.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
  handlersInstalled = true;
}

}  // namespace

void RemoveWhenSignalled(const std::string& file, const std::string& folder) {
  armed = 0;
  if (file.empty() && folder.empty()) return;
  if (file.size() >= sizeof signalledFile || folder.size() >= sizeof signalledFolder) return;
  std::memcpy(signalledFile, file.c_str(), file.size() + 1);
  std::memcpy(signalledFolder, folder.c_str(), folder.size() + 1);
  if (!handlersInstalled) InstallRemovalHandlers();
  armed = 1;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  passwd pw{};
  std::vector<char> buf;
  const passwd* entry = UserEntry(pw, buf);
  return entry && entry->pw_dir ? entry->pw_dir : std::string();
}

std::string DataDirectory() {
  if (IsAdministrator()) return "/var/lib";
  const char* data = std::getenv("XDG_DATA_HOME");
  // The base directory rules ignore a relative value.
  if (data && data[0] == '/') return data;
  std::string home = HomeDirectory();
  return home.empty() ? std::string() : home + "/.local/share";
}

std::string ExecutablePath() {
  TErrorCode err = 0;
  return ReadLink("/proc/self/exe", err);
}

std::string FullPath(const std::string& path, TErrorCode& err) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) {
    err = ec.value();
    return {};
  }
  std::string normal = full.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareConsole() {}

void SetBinaryOutput() {}

bool IsTerminal(TConsoleStream stream) {
  int fd = stream == TConsoleStream::Input ? STDIN_FILENO : stream == TConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

namespace {
void (*interruptHandler)(int) = nullptr;
void OnSignal(int signal) {
  if (interruptHandler) interruptHandler(signal);
}
}  // namespace

void OnInterrupt(void (*handler)(int signal)) {
  interruptHandler = handler;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  // Restarted, so that a write to a slow reader is never cut short by Ctrl-C.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace arv::platform
