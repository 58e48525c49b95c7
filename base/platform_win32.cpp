// The platform layer on Windows. Everything above it speaks UTF-8; every call
// here converts to UTF-16 and uses the wide Win32 functions, so that a name
// the ANSI code page cannot hold is still found, and every file is opened by
// CreateFileW itself: no C runtime stream stands between the program and the
// bytes, so nothing is translated in text mode (a byte 0x1A ends no file).
#include "platform.h"
#include "platform_reasons.h"
#include "paths.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

// <windows.h> names the ANSI or wide variant through this macro; ours is the
// platform layer's own function.
#undef DeleteFile

// The C runtime's own splitting of the wide command line, as a wmain program
// receives it (msvcrt exports it; the startup code of -municode programs calls it).
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                                      int* startInfo);

namespace arv::platform {

static_assert(sizeof(std::time_t) == 8, "stamps past 2038 need a 64-bit time_t");

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  int wideLength = static_cast<int>(length);
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, wideLength, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

namespace {

TErrorCode LastError() { return static_cast<TErrorCode>(::GetLastError()); }

// path as every file call here takes it: absolute, "\\?\"-prefixed, so that
// Windows neither cuts it at 260 characters nor reads it against the working
// folder; "\\.\" device paths and paths already prefixed stay as they are.
std::wstring LongPath(const std::string& path) {
  std::wstring name = Wide(path);
  if (name.empty() || name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0) return name;
  DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  if (n == 0 || (n = ::GetFullPathNameW(name.c_str(), n, full.data(), nullptr)) == 0 || n >= full.size())
    return name;
  full.resize(n);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The path each folder this layer opened was opened by, "\\?\"-prefixed:
// items inside it are reached by that path, which the open handle keeps
// leading to the folder (it is held without FILE_SHARE_DELETE, so nobody can
// rename it). GetFinalPathNameByHandleW would say the same, but some systems
// (Wine among them) give no path longer than 260 characters.
std::mutex folderPathsLock;
std::unordered_map<HANDLE, std::wstring> folderPaths;

void RememberFolderPath(HANDLE h, std::wstring path) {
  std::lock_guard<std::mutex> lock(folderPathsLock);
  folderPaths[h] = std::move(path);
}

void ForgetFolderPath(HANDLE h) {
  std::lock_guard<std::mutex> lock(folderPathsLock);
  folderPaths.erase(h);
}

std::wstring FolderPath(HANDLE h) {
  {
    std::lock_guard<std::mutex> lock(folderPathsLock);
    auto it = folderPaths.find(h);
    if (it != folderPaths.end()) return it->second;
  }
  DWORD n = ::GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  std::wstring path(n, L'\0');
  n = n ? ::GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) : 0;
  path.resize(n < path.size() ? n : 0);
  return path;
}

// Closes h, forgetting the path it was opened by: the number may name another handle next.
void CloseNative(HANDLE h) {
  ForgetFolderPath(h);
  ::CloseHandle(h);
}

struct TFindCloser {
  void operator()(HANDLE h) const { ::FindClose(h); }
};
using TFindHandle = std::unique_ptr<void, TFindCloser>;

// Seconds between 1601-01-01, where FILETIME counts from, and 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

FILETIME ToFileTime(std::time_t t, std::uint32_t nanoseconds = 0) {
  ULARGE_INTEGER v;
  v.QuadPart = static_cast<ULONGLONG>((static_cast<std::int64_t>(t) + kEpochDifference) * kTicksPerSecond +
                                      nanoseconds / 100);
  FILETIME ft;
  ft.dwLowDateTime = v.LowPart;
  ft.dwHighDateTime = v.HighPart;
  return ft;
}

std::time_t FromFileTime(const FILETIME& ft) {
  ULARGE_INTEGER v;
  v.LowPart = ft.dwLowDateTime;
  v.HighPart = ft.dwHighDateTime;
  return static_cast<std::time_t>(static_cast<std::int64_t>(v.QuadPart / kTicksPerSecond) - kEpochDifference);
}

std::uint32_t NanosecondsOf(const FILETIME& ft) {
  ULARGE_INTEGER v;
  v.LowPart = ft.dwLowDateTime;
  v.HighPart = ft.dwHighDateTime;
  return static_cast<std::uint32_t>(v.QuadPart % kTicksPerSecond) * 100;
}

// The zone's rules as they stand in that year, so that a date is read with the
// offset in force on it rather than with this year's.
TIME_ZONE_INFORMATION ZoneForYear(WORD year) {
  TIME_ZONE_INFORMATION zone{};
  if (!::GetTimeZoneInformationForYear(year, nullptr, &zone)) ::GetTimeZoneInformation(&zone);
  return zone;
}

bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

// Reparse points are links only when they are symbolic links or junctions;
// other kinds (cloud placeholders, deduplicated files) are ordinary files.
bool IsLink(const std::wstring& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  TFindHandle find(::FindFirstFileW(path.c_str(), &found));
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    return true;
  }
  return IsLinkTag(found.dwReserved0);
}

TEntryStatus StatusOf(const std::string& path, DWORD attributes, DWORD sizeHigh, DWORD sizeLow,
                      const FILETIME& written) {
  TEntryStatus status;
  status.Kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TEntryKind::Directory
                : (attributes & FILE_ATTRIBUTE_DEVICE)  ? TEntryKind::Other
                                                        : TEntryKind::File;
  status.Size = static_cast<std::int64_t>(sizeHigh) << 32 | sizeLow;
  status.ModifiedTime = FromFileTime(written);
  status.ModifiedNanoseconds = NanosecondsOf(written);
  // Windows keeps no permission bits: what they stand for there (base/paths.h).
  status.Mode = WindowsMode(path, status.Kind == TEntryKind::Directory, attributes & FILE_ATTRIBUTE_READONLY);
  return status;
}

// A handle that reaches the entry at path, or what a link there leads to.
HANDLE OpenForQuery(const std::wstring& path, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// Removes a symbolic link or junction standing at path, so that the file
// created there next is written in its place rather than through it.
void RemoveLinkAt(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !IsLink(path, attributes)) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    ::RemoveDirectoryW(path.c_str());
  else
    ::DeleteFileW(path.c_str());
}

// Opens with FILE_FLAG_OPEN_REPARSE_POINT and refuses what turns out to be a
// link: the counterpart of O_NOFOLLOW.
HANDLE OpenNotFollowing(const std::wstring& path, DWORD access, DWORD disposition, TErrorCode& err) {
  HANDLE h = ::CreateFileW(path.c_str(), access, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = LastError();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) || IsLinkTag(tag.ReparseTag)) {
      ::CloseHandle(h);
      err = ERROR_CANT_RESOLVE_FILENAME;
      return INVALID_HANDLE_VALUE;
    }
  }
  return h;
}

// Keeps h only when it is a file on a disk (not a directory, pipe or device).
HANDLE RegularOnly(HANDLE h, TErrorCode& err) {
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info;
  bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  if (disk && ::GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return h;
  ::CloseHandle(h);
  err = NotRegularFileError();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string ErrorMessage(TErrorCode code) {
  if (const char* own = OwnReason(code)) return own;
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? Utf8(text, n) : "Windows error " + std::to_string(static_cast<DWORD>(code));
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

TErrorCode NoSpaceError() { return ERROR_DISK_FULL; }

TNativeHandle TFileHandle::Invalid() { return INVALID_HANDLE_VALUE; }

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (FHandle != Invalid()) CloseNative(FHandle);
    FHandle = other.Release();
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (FHandle != Invalid()) CloseNative(FHandle);
}

TNativeHandle TFileHandle::Release() {
  TNativeHandle h = FHandle;
  FHandle = Invalid();
  return h;
}

TFileHandle::operator bool() const { return FHandle != Invalid(); }

TFileHandle OpenFile(const std::string& path, TFileAccess access, TErrorCode& err) {
  std::wstring name = LongPath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  switch (access) {
    case TFileAccess::Read:
      h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (h == INVALID_HANDLE_VALUE) err = LastError();
      break;
    case TFileAccess::ReadRegular:
      h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (h == INVALID_HANDLE_VALUE) err = LastError();
      h = RegularOnly(h, err);
      break;
    case TFileAccess::WriteExisting:
      h = OpenNotFollowing(name, GENERIC_WRITE, OPEN_EXISTING, err);
      break;
    case TFileAccess::CreateReplacing:
      RemoveLinkAt(name);
      h = OpenNotFollowing(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, err);
      break;
    case TFileAccess::CreatePrivate:
      // The user's temporary folder is readable by that user alone, and a
      // file made there inherits its protection.
      h = RegularOnly(OpenNotFollowing(name, GENERIC_WRITE, CREATE_ALWAYS, err), err);
      break;
  }
  return TFileHandle(h);
}

TFileHandle CreateUniqueFile(const std::string& directory, const std::string& prefix, const std::string& suffix,
                             std::string& path, TErrorCode& err) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) * 6364136223846793005ULL ^ ::GetCurrentProcessId();
  std::string base = directory;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string chosen;
    std::uint64_t v = seed += 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 6; ++i, v /= 36) chosen += kDigits[v % 36];
    path = base + prefix + chosen + suffix;
    // CREATE_NEW: whatever stands at a name is never opened.
    HANDLE h = OpenNotFollowing(LongPath(path), GENERIC_WRITE, CREATE_NEW, err);
    if (h != INVALID_HANDLE_VALUE) return TFileHandle(h);
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  path = base + prefix + "XXXXXX" + suffix;
  return {};
}

std::int64_t ReadFile(const TFileHandle& file, void* buffer, std::size_t count, TErrorCode& err) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  if (::ReadFile(file.Get(), buffer, want, &got, nullptr)) return got;
  // The writer of a pipe closing is its end, as on POSIX.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  err = LastError();
  return -1;
}

std::int64_t WriteFile(const TFileHandle& file, const void* buffer, std::size_t count, TErrorCode& err) {
  DWORD put = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  if (::WriteFile(file.Get(), buffer, want, &put, nullptr)) return put;
  err = LastError();
  return -1;
}

std::int64_t SeekFile(const TFileHandle& file, std::int64_t offset, TSeekFrom origin, TErrorCode& err) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(file.Get(), distance, &position, origin == TSeekFrom::Beginning ? FILE_BEGIN : FILE_END)) {
    err = LastError();
    return -1;
  }
  return position.QuadPart;
}

bool SetFileTime(const TFileHandle& file, std::time_t time) {
  FILETIME written = ToFileTime(time);
  return ::SetFileTime(file.Get(), nullptr, nullptr, &written) != 0;
}

std::optional<TEntryStatus> EntryStatus(const std::string& path, bool followLinks) {
  TErrorCode err = 0;
  return EntryStatus(path, followLinks, err);
}

std::optional<TEntryStatus> EntryStatus(const std::string& path, bool followLinks, TErrorCode& err) {
  std::wstring name = LongPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    err = LastError();
    return std::nullopt;
  }
  if (!IsLink(name, data.dwFileAttributes))
    return StatusOf(path, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  if (!followLinks) {
    TEntryStatus status = StatusOf(path, data.dwFileAttributes, 0, 0, data.ftLastWriteTime);
    status.Kind = TEntryKind::Link;
    return status;
  }
  HANDLE h = OpenForQuery(name, true);
  if (h == INVALID_HANDLE_VALUE) {
    err = LastError();
    return std::nullopt;
  }
  TFileHandle target(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    err = LastError();
    return std::nullopt;
  }
  return StatusOf(path, info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
}

namespace {

// No FILE_SHARE_DELETE: while a restore holds a directory open, nobody can
// rename it or put a link in its place.
constexpr DWORD kDirectoryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenDirectoryHandle(const std::wstring& path, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kDirectoryShare, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// The name inside an open directory, by the path the directory was opened by:
// Windows has no call that opens relative to a handle, but the handle keeps
// that directory where it is, so the path leads into it. A folder whose path
// cannot be had gives no path, which every call refuses: never a name that
// would be read against the working folder.
std::wstring Inside(const TFileHandle& dir, const std::string& name) {
  std::wstring path = FolderPath(dir.Get());
  if (path.empty()) return path;
  if (path.back() != L'\\') path += L'\\';
  return path + Wide(name);
}

// A directory handle, or nothing with err: a link standing there is a link
// error, anything else that is no directory ERROR_DIRECTORY.
TFileHandle CheckedDirectory(HANDLE h, TErrorCode& err) {
  if (h == INVALID_HANDLE_VALUE) {
    err = LastError();
    return {};
  }
  TFileHandle dir(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    err = LastError();
    return {};
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    err = ERROR_CANT_RESOLVE_FILENAME;
    return {};
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    err = ERROR_DIRECTORY;
    return {};
  }
  return dir;
}

}  // namespace

TFileHandle OpenDirectory(const std::string& path, TErrorCode& err) {
  std::wstring name = LongPath(path);
  HANDLE h = OpenDirectoryHandle(name, true);
  if (h == INVALID_HANDLE_VALUE) {
    err = LastError();
    return {};
  }
  TFileHandle dir(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    err = ERROR_DIRECTORY;
    return {};
  }
  RememberFolderPath(h, std::move(name));
  return dir;
}

TFileHandle OpenSubdirectory(const TFileHandle& dir, const std::string& name, bool create, TErrorCode& err,
                             bool* made) {
  std::wstring path = Inside(dir, name);
  HANDLE h = OpenDirectoryHandle(path, false);
  if (h == INVALID_HANDLE_VALUE && create && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) {
      if (made) *made = true;
    } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      err = LastError();
      return {};
    }
    h = OpenDirectoryHandle(path, false);
  }
  TFileHandle sub = CheckedDirectory(h, err);
  if (sub) RememberFolderPath(sub.Get(), std::move(path));
  return sub;
}

TFileHandle CreateNewFileIn(const TFileHandle& dir, const std::string& name, std::uint32_t mode, TErrorCode& err) {
  DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = ::CreateFileW(Inside(dir, name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) err = LastError();
  return TFileHandle(h);
}

TFileHandle CreateNamelessFileIn(const TFileHandle&, std::uint32_t, TErrorCode& err) {
  // Windows has no file without a name: the caller writes under a temporary one.
  err = ERROR_NOT_SUPPORTED;
  return {};
}

TErrorCode LinkFileIn(const TFileHandle&, const TFileHandle&, const std::string&) { return ERROR_NOT_SUPPORTED; }

bool IsExistsError(TErrorCode err) { return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS; }

TFileHandle OpenDirectoryBelow(const TFileHandle&, const std::string&, TErrorCode& err) {
  // No call opens below a handle with every step checked for reparse points: the caller walks.
  err = ERROR_NOT_SUPPORTED;
  return {};
}

bool IsMissingError(TErrorCode err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }
bool IsUnsupportedError(TErrorCode err) { return err == ERROR_NOT_SUPPORTED; }

TErrorCode RenameIn(const TFileHandle& dir, const std::string& from, const std::string& to) {
  std::wstring target = Inside(dir, to);
  DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(target, attributes)) return ERROR_ALREADY_EXISTS;
    // Windows refuses to replace a read-only file until it is not.
    if (attributes & FILE_ATTRIBUTE_READONLY)
      ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return ::MoveFileExW(Inside(dir, from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
}

TErrorCode DeleteIn(const TFileHandle& dir, const std::string& name) {
  std::wstring path = Inside(dir, name);
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return ::DeleteFileW(path.c_str()) ? 0 : LastError();
}

TErrorCode RemoveDirectoryIn(const TFileHandle& dir, const std::string& name) {
  std::wstring path = Inside(dir, name);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  // RemoveDirectoryW takes a directory link away too: that is not a folder we made.
  if (attributes != INVALID_FILE_ATTRIBUTES && IsLink(path, attributes)) return ERROR_DIRECTORY;
  return ::RemoveDirectoryW(path.c_str()) ? 0 : LastError();
}

bool IsNotEmptyError(TErrorCode err) { return err == ERROR_DIR_NOT_EMPTY; }

std::string ReadLinkIn(const TFileHandle& dir, const std::string& name, TErrorCode& err) {
  std::wstring path = Inside(dir, name);
  if (path.empty()) {
    err = ERROR_PATH_NOT_FOUND;
    return {};
  }
  return ReadLink(Utf8(path), err);
}

TErrorCode MakeLinkIn(const TFileHandle& dir, const std::string& name, const std::string& target) {
  return MakeLink(target, Utf8(Inside(dir, name)));
}

TErrorCode HardLinkIn(const TFileHandle& fromDir, const std::string& from, const TFileHandle& toDir,
                      const std::string& to) {
  std::wstring existing = Inside(fromDir, from), link = Inside(toDir, to);
  if (existing.empty() || link.empty()) return ERROR_PATH_NOT_FOUND;
  return ::CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) ? 0 : LastError();
}

bool IsCannotLinkError(TErrorCode err) {
  // FAT answers ERROR_INVALID_FUNCTION; NTFS keeps at most 1023 names of a file.
  return err == ERROR_NOT_SAME_DEVICE || err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
         err == ERROR_TOO_MANY_LINKS;
}

TFileHandle OpenFileIn(const TFileHandle& dir, const std::string& name, TErrorCode& err) {
  std::wstring path = Inside(dir, name);
  HANDLE h = path.empty() ? INVALID_HANDLE_VALUE
                          : ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = path.empty() ? ERROR_PATH_NOT_FOUND : LastError();
    return {};
  }
  TFileHandle file(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    err = LastError();
    return {};
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    err = NotRegularFileError();
    return {};
  }
  return file;
}

TErrorCode SetModifiedTimeIn(const TFileHandle& dir, const std::string& name, TFileTime time) {
  HANDLE h = ::CreateFileW(Inside(dir, name).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  TFileHandle file(h);
  return SetHandleTime(file, time);
}

TErrorCode SetHandleMode(const TFileHandle& file, std::uint32_t mode) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &info, sizeof info)) return LastError();
  if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  DWORD wanted = (mode & 0200) ? info.FileAttributes & ~FILE_ATTRIBUTE_READONLY : info.FileAttributes | FILE_ATTRIBUTE_READONLY;
  if (wanted == info.FileAttributes) return 0;
  info.FileAttributes = wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(file.Get(), FileBasicInfo, &info, sizeof info) ? 0 : LastError();
}

TErrorCode SetHandleTime(const TFileHandle& file, TFileTime time) {
  FILETIME written = ToFileTime(static_cast<std::time_t>(time.Seconds), time.Nanoseconds);
  return ::SetFileTime(file.Get(), nullptr, nullptr, &written) ? 0 : LastError();
}

TErrorCode CloseFile(TFileHandle& file) {
  HANDLE h = file.Release();
  if (h != INVALID_HANDLE_VALUE) ForgetFolderPath(h);
  return h == INVALID_HANDLE_VALUE || ::CloseHandle(h) ? 0 : LastError();
}

TErrorCode SyncFile(const TFileHandle& file) { return ::FlushFileBuffers(file.Get()) ? 0 : LastError(); }

// Flushing a whole volume takes the administrator's rights on Windows.
bool CanSyncFileSystem() { return false; }

TErrorCode SyncFileSystem(const TFileHandle&) { return 0; }

std::vector<std::string> ListDirectoryIn(const TFileHandle& dir, TErrorCode& err) {
  std::wstring self = Inside(dir, "");
  return ListDirectory(Utf8(self), err);
}

std::optional<TEntryStatus> EntryStatusIn(const TFileHandle& dir, const std::string& name) {
  return EntryStatus(Utf8(Inside(dir, name)), false);
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

unsigned UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process) {
    unsigned count = 0;
    for (; process; process &= process - 1) ++count;
    return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool IsProcessRunning(std::uint32_t pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
  bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return running;
}

void RaiseOpenFileLimit() {}

bool IsDirectoryIn(const TFileHandle& dir, const std::string& name, const TFileIdentity& identity) {
  TErrorCode err = 0;
  TFileHandle sub = OpenSubdirectory(dir, name, false, err);
  return sub && FileIdentity(sub) == identity;
}

std::optional<TFileIdentity> FileIdentityIn(const TFileHandle& dir, const std::string& name) {
  HANDLE h = OpenForQuery(Inside(dir, name), false);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  TFileHandle entry(h);
  return FileIdentity(entry);
}

bool IsLinkError(TErrorCode err) { return err == ERROR_CANT_RESOLVE_FILENAME; }

TFileIdentity FileIdentity(const TFileHandle& file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.Get(), &info)) return {};
  return {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

namespace {

// The reparse data of a symbolic link or junction (as the driver kit declares it).
struct TReparseData {
  ULONG ReparseTag;
  USHORT ReparseDataLength;
  USHORT Reserved;
  USHORT SubstituteNameOffset;
  USHORT SubstituteNameLength;
  USHORT PrintNameOffset;
  USHORT PrintNameLength;
};

}  // namespace

std::string ReadLink(const std::string& path, TErrorCode& err) {
  HANDLE h = OpenForQuery(LongPath(path), false);
  if (h == INVALID_HANDLE_VALUE) {
    err = LastError();
    return {};
  }
  TFileHandle link(h);
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                         &got, nullptr)) {
    err = LastError();
    return {};
  }
  TReparseData head;
  std::memcpy(&head, buffer.data(), sizeof head);
  // A symbolic link's names follow a flags word that a junction does not have.
  std::size_t names = sizeof head + (head.ReparseTag == IO_REPARSE_TAG_SYMLINK ? sizeof(ULONG) : 0);
  if (!IsLinkTag(head.ReparseTag) || names + head.PrintNameOffset + head.PrintNameLength > got) {
    err = ERROR_NOT_A_REPARSE_POINT;
    return {};
  }
  bool print = head.PrintNameLength > 0;
  std::size_t offset = names + (print ? head.PrintNameOffset : head.SubstituteNameOffset);
  std::size_t length = (print ? head.PrintNameLength : head.SubstituteNameLength) / sizeof(wchar_t);
  std::wstring target(length, L'\0');
  std::memcpy(target.data(), buffer.data() + offset, length * sizeof(wchar_t));
  return Utf8(target);
}

bool IsDirectory(const std::string& path) {
  auto status = EntryStatus(path, true);
  return status && status->Kind == TEntryKind::Directory;
}

TErrorCode MakeDirectory(const std::string& path) {
  if (::CreateDirectoryW(LongPath(path).c_str(), nullptr)) return 0;
  TErrorCode err = LastError();
  return err == ERROR_ALREADY_EXISTS && IsDirectory(path) ? 0 : err;
}

TErrorCode DeleteFile(const std::string& path) { return ::DeleteFileW(LongPath(path).c_str()) ? 0 : LastError(); }

// Windows keeps no permission bits: a file without its owner's write bit
// becomes read-only, and that is all that carries over. A link is never followed.
TErrorCode SetMode(const std::string& path, std::uint32_t mode) {
  std::wstring name = LongPath(path);
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  DWORD wanted = (mode & 0200) ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
  if (wanted == attributes) return 0;
  return ::SetFileAttributesW(name.c_str(), wanted) ? 0 : LastError();
}

TErrorCode SetModifiedTime(const std::string& path, std::time_t time) {
  HANDLE h = ::CreateFileW(LongPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  TFileHandle file(h);
  return SetFileTime(file, time) ? 0 : LastError();
}

TErrorCode MakeLink(const std::string& target, const std::string& path) {
  // Without developer mode or the privilege Windows refuses; the error says so.
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  std::wstring to = Wide(target);
  for (auto& c : to)
    if (c == L'/') c = L'\\';
  return ::CreateSymbolicLinkW(LongPath(path).c_str(), to.c_str(), kUnprivileged) ? 0 : LastError();
}

std::uint32_t CreationMask() { return 0; }

bool IsAdministrator() { return false; }

std::optional<TDiskSpace> FreeSpace(const std::string& path, TErrorCode& err) {
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(LongPath(path).c_str(), &available, nullptr, nullptr)) {
    err = LastError();
    return std::nullopt;
  }
  TDiskSpace space{static_cast<std::int64_t>(available.QuadPart), 4096};
  wchar_t volume[MAX_PATH + 1];
  DWORD flags = 0;
  if (::GetVolumePathNameW(Wide(path).c_str(), volume, MAX_PATH + 1) &&
      ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    space.ReadOnly = (flags & FILE_READ_ONLY_VOLUME) != 0;
  return space;
}

std::vector<std::string> ListDirectory(const std::string& path, TErrorCode& err) {
  std::vector<std::string> names;
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  WIN32_FIND_DATAW found;
  TFindHandle find(::FindFirstFileW(LongPath(pattern + "*").c_str(), &found));
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    err = LastError();
    return names;
  }
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8(name));
  } while (::FindNextFileW(find.get(), &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) err = LastError();
  return names;
}

std::optional<std::tm> LocalTime(std::time_t time) {
  if (time < -kEpochDifference) return std::nullopt;
  FILETIME ft = ToFileTime(time);
  SYSTEMTIME utc, local;
  if (!::FileTimeToSystemTime(&ft, &utc)) return std::nullopt;
  TIME_ZONE_INFORMATION zone = ZoneForYear(utc.wYear);
  if (!::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = local.wYear - 1900;
  tm.tm_mon = local.wMonth - 1;
  tm.tm_mday = local.wDay;
  tm.tm_hour = local.wHour;
  tm.tm_min = local.wMinute;
  tm.tm_sec = local.wSecond;
  tm.tm_wday = local.wDayOfWeek;
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  bool leap = (local.wYear % 4 == 0 && local.wYear % 100 != 0) || local.wYear % 400 == 0;
  tm.tm_yday = kDaysBefore[tm.tm_mon] + tm.tm_mday - 1 + (leap && tm.tm_mon > 1 ? 1 : 0);
  tm.tm_isdst = -1;
  return tm;
}

std::optional<std::time_t> FromLocalTime(const std::tm& tm) {
  if (tm.tm_year + 1900 < 1601 || tm.tm_year + 1900 > 30827 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 ||
      tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0)
    return std::nullopt;
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(tm.tm_year + 1900);
  local.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  local.wDay = static_cast<WORD>(tm.tm_mday);
  local.wHour = static_cast<WORD>(tm.tm_hour);
  local.wMinute = static_cast<WORD>(tm.tm_min);
  local.wSecond = static_cast<WORD>(tm.tm_sec);
  FILETIME ft;
  // Windows does not roll an impossible date over as mktime does: it has none.
  if (!::SystemTimeToFileTime(&local, &ft)) return std::nullopt;
  TIME_ZONE_INFORMATION zone = ZoneForYear(local.wYear);
  SYSTEMTIME utc;
  if (!::TzSpecificLocalTimeToSystemTime(&zone, &local, &utc) || !::SystemTimeToFileTime(&utc, &ft))
    return std::nullopt;
  return FromFileTime(ft);
}

std::string RuntimeDirectory(TErrorCode& err) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) {
    err = n == 0 ? LastError() : ERROR_FILENAME_EXCED_RANGE;
    return {};
  }
  std::string dir = Utf8(buffer, n);
  // "C:\" keeps its separator; any other folder is named without one.
  if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  if (!IsDirectory(dir)) err = ERROR_PATH_NOT_FOUND;
  return dir;
}

std::string MakePrivateTemporaryDirectory(TErrorCode& err) {
  std::string base = RuntimeDirectory(err);
  if (err) return base;
  if (base.back() != '\\') base += '\\';
  return MakeUniqueDirectory(base + "runtime-", err);
}

std::string MakeUniqueDirectory(const std::string& prefix, TErrorCode& err) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) * 6364136223846793005ULL ^ ::GetCurrentProcessId();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    std::uint64_t v = seed += 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 6; ++i, v /= 36) path += kDigits[v % 36];
    // Fails on any name that stands already: the folder is always a new one.
    if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
    err = LastError();
    if (err != ERROR_ALREADY_EXISTS) break;
  }
  return prefix + "XXXXXX";
}

std::optional<TProgramResult> RunProgram(const std::vector<std::string>&, TErrorCode& err) {
  err = ERROR_NOT_SUPPORTED;
  return std::nullopt;
}

void RemoveEmptyDirectory(const std::string& path) noexcept {
  try {
    ::RemoveDirectoryW(LongPath(path).c_str());
  } catch (...) {
  }
}

void RemoveWhenSignalled(const std::string&, const std::string&) {}

std::string HomeDirectory() {
  const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
  return profile ? Utf8(profile, std::wcslen(profile)) : std::string();
}

std::string DataDirectory() {
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  return local && *local ? Utf8(local, std::wcslen(local)) : std::string();
}

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf8(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string FullPath(const std::string& path, TErrorCode& err) {
  std::wstring name = Wide(path);
  DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  if (n == 0 || (n = ::GetFullPathNameW(name.c_str(), n, full.data(), nullptr)) == 0) {
    err = LastError();
    return {};
  }
  full.resize(n);
  // "C:\" keeps its separator; any other folder is named without one.
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return Utf8(full);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  int wargc = 0;
  wchar_t** wargv = nullptr;
  wchar_t** wenv = nullptr;
  int startInfo = 0;
  if (__wgetmainargs(&wargc, &wargv, &wenv, 0, &startInfo) != 0 || wargc != argc || !wargv)
    return {argv, argv + argc};
  std::vector<std::string> args;
  for (int i = 0; i < wargc; ++i) args.push_back(Utf8(wargv[i], std::wcslen(wargv[i])));
  return args;
}

namespace {
UINT originalOutputPage = 0;
void RestoreOutputPage() { ::SetConsoleOutputCP(originalOutputPage); }
}  // namespace

void PrepareConsole() {
  if (!IsTerminal(TConsoleStream::Output) && !IsTerminal(TConsoleStream::Error)) return;
  UINT page = ::GetConsoleOutputCP();
  if (page == CP_UTF8 || originalOutputPage != 0 || !::SetConsoleOutputCP(CP_UTF8)) return;
  originalOutputPage = page;
  std::atexit(RestoreOutputPage);
}

void SetBinaryOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool IsTerminal(TConsoleStream stream) {
  DWORD which = stream == TConsoleStream::Input    ? STD_INPUT_HANDLE
                : stream == TConsoleStream::Output ? STD_OUTPUT_HANDLE
                                                   : STD_ERROR_HANDLE;
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

namespace {
void (*interruptHandler)(int) = nullptr;
// Ctrl-Break stops as Ctrl-C does, and is told as Ctrl-C.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interruptHandler) interruptHandler(SIGINT);
  return TRUE;
}
}  // namespace

// Windows runs the handler on a thread of its own; the handler only sets a flag.
void OnInterrupt(void (*handler)(int signal)) {
  interruptHandler = handler;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

}  // namespace arv::platform
