// The operating system, in one place: every file, time, console and process
// call the other layers make goes through here. platform_posix.cpp implements
// it for Linux, platform_win32.cpp for Windows; CMake chooses one. Paths and
// text are UTF-8 on both: the Windows side converts at every call.
//
// Errors are the system's own codes (errno, or GetLastError on Windows) carried as TErrorCode and
// turned into the system's wording by ErrorMessage, so that every message can
// name its reason the way the user's system does.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace arv::platform {

using TErrorCode = int;
std::string ErrorMessage(TErrorCode code);
// The code for a disk that has no room left.
TErrorCode NoSpaceError();
// Reasons of this layer's own, for refusals the system has no code for.
TErrorCode NotRegularFileError();       // "Not a regular file"
TErrorCode ForeignDirectoryError();     // "Directory belongs to another user"
TErrorCode SharedDirectoryError();      // "Directory is writable by other users"

#ifdef _WIN32
using TNativeHandle = void*;

// The two forms of text on Windows: UTF-8 inside the program, UTF-16 at
// every wide Win32 call.
std::wstring Wide(const std::string& text);
std::string Utf8(const wchar_t* text, std::size_t length);
std::string Utf8(const std::wstring& text);
#else
using TNativeHandle = int;
#endif

// An open file, closed when it goes out of scope.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(TNativeHandle handle) : FHandle(handle) {}
  TFileHandle(TFileHandle&& other) noexcept : FHandle(other.Release()) {}
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle();

  TNativeHandle Get() const { return FHandle; }
  TNativeHandle Release();
  explicit operator bool() const;

 private:
  static TNativeHandle Invalid();
  TNativeHandle FHandle = Invalid();
};

enum class TFileAccess {
  // An existing file, read only, shared with other readers and writers. A
  // directory is refused (it opens, but nothing can be read from it).
  Read,
  // An existing regular file, read only: a directory, a FIFO, a device or a
  // socket is refused, and opening never waits for a writer.
  ReadRegular,
  // An existing file, write only, not truncated, not shared; never through a link.
  WriteExisting,
  // Created or truncated, read and write, not shared. A symbolic link standing
  // at the name is removed first, so that nothing is ever written through it.
  CreateReplacing,
  // Created or truncated, write only, readable by this user alone; never
  // through a link, and only ever a regular file: opening never waits.
  CreatePrivate,
};

// Opens path. On failure the handle is empty and err holds the reason.
TFileHandle OpenFile(const std::string& path, TFileAccess access, TErrorCode& err);

// Creates a new regular file, write only, readable by this user alone, in
// directory under a name no entry there has: prefix, six characters chosen
// here, then suffix. Nothing already standing in the directory is ever
// opened. path receives the name; on failure the handle is empty, err holds
// the reason and path shows the pattern ("prefixXXXXXXsuffix").
TFileHandle CreateUniqueFile(const std::string& directory, const std::string& prefix, const std::string& suffix,
                             std::string& path, TErrorCode& err);

// Reads up to count bytes: the number read, 0 at the end, -1 with err on failure.
std::int64_t ReadFile(const TFileHandle& file, void* buffer, std::size_t count, TErrorCode& err);
// Writes up to count bytes: the number written (0 means no room), -1 with err on failure.
std::int64_t WriteFile(const TFileHandle& file, const void* buffer, std::size_t count, TErrorCode& err);

enum class TSeekFrom { Beginning, End };
// Moves to offset from origin: the new position, or -1 with err.
std::int64_t SeekFile(const TFileHandle& file, std::int64_t offset, TSeekFrom origin, TErrorCode& err);

// Sets the file's last-write time (and only that); false when that failed.
bool SetFileTime(const TFileHandle& file, std::time_t time);

enum class TEntryKind { File, Directory, Link, Other };

// A modification time in UTC: seconds since 1970 and the nanoseconds within
// that second (0 to 999,999,999), as fine as the filesystem keeps it. Windows
// keeps hundreds of nanoseconds; a finer part is cut there.
struct TFileTime {
  std::int64_t Seconds = 0;
  std::uint32_t Nanoseconds = 0;
  TFileTime() = default;
  TFileTime(std::int64_t seconds, std::uint32_t nanoseconds = 0) : Seconds(seconds), Nanoseconds(nanoseconds) {}
  bool operator==(const TFileTime&) const = default;
};

struct TEntryStatus {
  TEntryKind Kind = TEntryKind::Other;
  std::int64_t Size = 0;
  std::time_t ModifiedTime = 0;
  std::uint32_t ModifiedNanoseconds = 0;  // within ModifiedTime's second
  std::uint32_t Mode = 0;                 // permission bits, set-ID and sticky bits included
  std::uint64_t Device = 0;               // with Node, what tells one file from another
  std::uint64_t Node = 0;
  std::uint64_t Links = 1;                // the names the file has (hard links)
  TFileTime Modified() const { return {ModifiedTime, ModifiedNanoseconds}; }
};

// What stands at path: the link itself when one stands there, or with
// followLinks what it leads to. Nothing when there is nothing (err says why).
std::optional<TEntryStatus> EntryStatus(const std::string& path, bool followLinks = false);
std::optional<TEntryStatus> EntryStatus(const std::string& path, bool followLinks, TErrorCode& err);
// The target of the symbolic link at path, as stored in it.
std::string ReadLink(const std::string& path, TErrorCode& err);
// Whether path is a directory, following links.
bool IsDirectory(const std::string& path);
// Creates one directory: 0 when made or already a directory, else the reason.
TErrorCode MakeDirectory(const std::string& path);
TErrorCode DeleteFile(const std::string& path);

// Sets the permission bits (07777) of the file or directory at path. A
// symbolic link standing there is never followed: that is an error.
TErrorCode SetMode(const std::string& path, std::uint32_t mode);
// Sets the last-write time of what stands at path; of a symbolic link itself,
// never of what it leads to.
TErrorCode SetModifiedTime(const std::string& path, std::time_t time);
// Makes a symbolic link at path holding target, which is stored as it is.
TErrorCode MakeLink(const std::string& target, const std::string& path);
// The permission bits that files and directories this process creates lose
// (the umask); 0 where the system has no such mask.
std::uint32_t CreationMask();
// Whether this process runs with the administrator's rights (root).
bool IsAdministrator();

struct TDiskSpace {
  std::int64_t Available = 0;  // bytes this user may still write
  std::int64_t BlockSize = 0;  // the unit files take space in
  bool ReadOnly = false;       // mounted read-only: nothing can be written, whatever Available says
};
// The space on the filesystem that holds path, which must exist.
std::optional<TDiskSpace> FreeSpace(const std::string& path, TErrorCode& err);

// Making files beneath a directory. A restore makes every directory and file
// below its restore directory one name at a time, each inside the directory
// opened before it, so that a symbolic link planted anywhere on the way (or
// swapped in while the restore runs) fails the file instead of leading it
// somewhere else.

// The directory at path, opened as a place to make things in. A link on the
// way is followed: this is the place the user chose.
TFileHandle OpenDirectory(const std::string& path, TErrorCode& err);
// The directory name (one component) inside dir, made when missing and create
// is set. A symbolic link or anything else standing there fails: err then
// says so (IsLinkError tells a link).
// With made, a directory made here is made private (0700) and made is set.
TFileHandle OpenSubdirectory(const TFileHandle& dir, const std::string& name, bool create, TErrorCode& err,
                             bool* made = nullptr);
// A new regular file name inside dir, read and write, created with the
// permission bits mode (less the creation mask) and never over anything that
// stands there: EEXIST then, whatever it is.
TFileHandle CreateNewFileIn(const TFileHandle& dir, const std::string& name, std::uint32_t mode, TErrorCode& err);
// A new regular file inside dir without a name, read and write, created with
// the permission bits mode (less the creation mask); it gets one by
// LinkFileIn, and is gone when closed without. Empty where the system or the
// filesystem cannot (err then says so; IsUnsupportedError tells that apart).
TFileHandle CreateNamelessFileIn(const TFileHandle& dir, std::uint32_t mode, TErrorCode& err);
// Gives the nameless file the name inside dir; never over anything standing
// there (EEXIST-like then).
TErrorCode LinkFileIn(const TFileHandle& file, const TFileHandle& dir, const std::string& name);
// Whether err means that something stands at the name.
bool IsExistsError(TErrorCode err);
// The directory at the relative path below dir, opened in one step where the
// system can check the whole way: no component may be a symbolic link and
// the path may not leave dir. Empty otherwise, with err (ENOENT-like when a
// component is missing; the caller then walks the path a name at a time).
TFileHandle OpenDirectoryBelow(const TFileHandle& dir, const std::string& path, TErrorCode& err);
// Whether err means "nothing stands at that name".
bool IsMissingError(TErrorCode err);
// Whether err means only that the system cannot do what was asked that way.
bool IsUnsupportedError(TErrorCode err);
// Gives the entry from inside dir the name to (inside the same dir), in one
// step, replacing a file or link that stands at to (never a directory).
TErrorCode RenameIn(const TFileHandle& dir, const std::string& from, const std::string& to);
// Removes the file or link name inside dir (never a directory).
TErrorCode DeleteIn(const TFileHandle& dir, const std::string& name);
// Removes the empty directory name inside dir; a link standing there is
// never followed (an error then), and a directory that holds anything stays.
TErrorCode RemoveDirectoryIn(const TFileHandle& dir, const std::string& name);
// Whether err means that a directory was not removed because it holds something.
bool IsNotEmptyError(TErrorCode err);
// The target of the symbolic link name inside dir, as stored in it.
std::string ReadLinkIn(const TFileHandle& dir, const std::string& name, TErrorCode& err);
// Makes a symbolic link name inside dir holding target as it is.
TErrorCode MakeLinkIn(const TFileHandle& dir, const std::string& name, const std::string& target);
// Gives the entry from inside fromDir a further name, to inside toDir (a hard
// link), never over anything standing there; a symbolic link at from is
// linked itself, never followed.
TErrorCode HardLinkIn(const TFileHandle& fromDir, const std::string& from, const TFileHandle& toDir,
                      const std::string& to);
// Whether err means that the filesystem cannot give that file a further name
// (another filesystem, none that has hard links, the file's limit of names).
bool IsCannotLinkError(TErrorCode err);
// The regular file name inside dir, opened to read; never through a link.
TFileHandle OpenFileIn(const TFileHandle& dir, const std::string& name, TErrorCode& err);
// Sets the last-write time of the entry name inside dir itself (a link's own).
TErrorCode SetModifiedTimeIn(const TFileHandle& dir, const std::string& name, TFileTime time);
// Sets the permission bits (07777) of the open file or directory.
TErrorCode SetHandleMode(const TFileHandle& file, std::uint32_t mode);
// Sets the last-write time of the open file or directory; the reason when that failed.
TErrorCode SetHandleTime(const TFileHandle& file, TFileTime time);
// Closes the file and says whether everything written reached the system.
TErrorCode CloseFile(TFileHandle& file);
// Puts what was written to the file on the disk.
TErrorCode SyncFile(const TFileHandle& file);

// Puts everything written to the filesystem that holds the open file on the
// disk, in one call; false where the system has no such call (each file is
// then synced on its own, with SyncFile).
bool CanSyncFileSystem();
TErrorCode SyncFileSystem(const TFileHandle& file);
// The names inside the open directory (no "." or ".."), in no particular order.
std::vector<std::string> ListDirectoryIn(const TFileHandle& dir, TErrorCode& err);
// The entry name inside dir itself (a link is not followed); nothing when none stands there.
std::optional<TEntryStatus> EntryStatusIn(const TFileHandle& dir, const std::string& name);
// This process's number, and whether a process numbered pid is running.
std::uint32_t ProcessId();
// The cores this process may run on (its affinity, where the system has
// one), at least 1: a process pinned to two cores of many sizes its
// threads for two.
unsigned UsableCores();
bool IsProcessRunning(std::uint32_t pid);
// As many open files as the system lets this process have: a deep tree keeps
// a handle of every directory on its way open.
void RaiseOpenFileLimit();

bool IsLinkError(TErrorCode err);

// What tells one file from another: a name may be given to another file meanwhile.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Node = 0;
  bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentity(const TFileHandle& file);
// The identity of the entry name inside dir itself (a link's own); nothing
// when none stands there. On a case-insensitive filesystem a name that
// differs only in case finds the entry too.
std::optional<TFileIdentity> FileIdentityIn(const TFileHandle& dir, const std::string& name);
// Whether name inside dir is, itself and not through a link, the directory
// whose identity is given: one look at the name, where opening it again would
// cost an open and a close.
bool IsDirectoryIn(const TFileHandle& dir, const std::string& name, const TFileIdentity& identity);

// The names in directory path (no "." or ".."), in no particular order.
std::vector<std::string> ListDirectory(const std::string& path, TErrorCode& err);

// Local time on the machine, by the rules in force on that date.
std::optional<std::tm> LocalTime(std::time_t time);
// The time whose local reading is tm (tm_isdst is worked out); nothing when there is none.
std::optional<std::time_t> FromLocalTime(const std::tm& tm);

// The per-user directory for private runtime files: $XDG_RUNTIME_DIR when it
// is a directory of this user's that nobody else can write to, else
// "runtime-USER" under the temporary directory, made mode 0700 when missing;
// on Windows the user's own temporary folder. A directory this layer did not
// just make is never changed: one that is not private is refused (err set)
// rather than repaired.
std::string RuntimeDirectory(TErrorCode& err);

// A new directory of this run's own under the temporary directory (on Linux
// "runtime-USER-" and six characters, made by mkdtemp, mode 0700): the place
// for private files when RuntimeDirectory gives none, since no one else can
// have made it or opened it up. On failure err is set and the pattern named
// is returned.
std::string MakePrivateTemporaryDirectory(TErrorCode& err);
// A new directory named prefix and six characters chosen here (on Linux
// mode 0700; on Windows with its parent's rights); never one that stood already. On failure err is set and
// the pattern ("prefixXXXXXX") is returned.
std::string MakeUniqueDirectory(const std::string& prefix, TErrorCode& err);
// Removes an empty directory; a failure passes in silence.
void RemoveEmptyDirectory(const std::string& path) noexcept;

// While set, the process removes file, and then the directory folder when one
// is given, if SIGTERM, SIGINT or SIGHUP ends it, and then ends by that signal
// as it would have. A signal the process ignores stays ignored. Setting again
// replaces the pair; an empty file and folder clear it. Nothing on Windows, where no
// such signal reaches a windowed program.
void RemoveWhenSignalled(const std::string& file, const std::string& folder);

// What a program run by RunProgram did: its exit status (or 128 + the
// signal that ended it) and everything it printed.
struct TProgramResult {
  int Status = 0;
  std::string Out, Err;
};
// Runs argv[0], looked up on PATH, with the other words as its arguments, no
// shell in between and nothing on its standard input, and reads both its
// outputs to their ends. Nothing when it cannot be started (err says why).
// Only on Linux: the programs it runs (ldd, readelf, strip, patchelf) are
// Linux matters; on Windows err is always set.
std::optional<TProgramResult> RunProgram(const std::vector<std::string>& argv, TErrorCode& err);

// This user's home directory ($HOME, else the user database's entry); empty
// when neither gives one.
std::string HomeDirectory();

// The per-user folder for data that outlives a run: $XDG_DATA_HOME when it
// is absolute, else ~/.local/share; /var/lib for the administrator; on
// Windows %LOCALAPPDATA%. Empty when none can be told.
std::string DataDirectory();

// The full path of the running program.
std::string ExecutablePath();

// path made absolute against the current directory, with "." and ".."
// components resolved by their names; empty with err when that failed.
std::string FullPath(const std::string& path, TErrorCode& err);

// The program's arguments, argv[0] included, as UTF-8. Windows hands a
// program its arguments in the code page, which cannot hold every name; they
// are taken from the wide command line there.
std::vector<std::string> Arguments(int argc, char** argv);

// Readies the console for the program's UTF-8 text: on Windows a console
// shows UTF-8 while the program runs (and its own code page again after).
void PrepareConsole();

// Standard output passes bytes unchanged from here on (on Windows no "\n"
// becomes "\r\n"): for output that is the content of a file.
void SetBinaryOutput();

enum class TConsoleStream { Input, Output, Error };
bool IsTerminal(TConsoleStream stream);

// Ctrl-C (and a request to terminate) call handler, with the signal's number
// (SIGINT for Ctrl-C and Ctrl-Break on Windows), instead of ending the
// process; system calls interrupted by it are restarted. The handler must only
// set a flag.
void OnInterrupt(void (*handler)(int signal));

}  // namespace arv::platform
