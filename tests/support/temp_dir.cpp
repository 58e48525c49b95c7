/*
 * Makes, reads, changes and removes files and folders for tests. A temporary folder claims an
 * unused random name when constructed and deletes its tree when destroyed; paths joined onto it
 * are then handed to the free functions. Most of these throw an exception with the path in its
 * message when they fail, while removing a tree drops its errors.
 */
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#undef DeleteFile  // the platform layer's own, not the Windows macro
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "base/paths.h"
#include "base/platform.h"
#include "base/stamp.h"

namespace arv::test {

TTempDir::TTempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::random_device random;
  // A name already taken by a folder makes create_directory return false, and the loop draws
  // another. Other failures, such as a base that cannot be written to, throw from create_directory
  // at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "arv-test-" + std::to_string(random() % 100000000);
    std::string candidate = ChildPath(base, name);
    // mkdir's own test of existence: two runs never share a folder.
    if (std::filesystem::create_directory(candidate)) {
      FPath = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder under " + base);
}

// The tests write names with "/"; Windows gets its own separator, so that a
// path built here reads like the one the restore component builds.
std::string TTempDir::operator/(const std::string& name) const {
  return ChildPath(FPath, kNativePathStyle == TPathStyle::Windows ? NativePath(name) : name);
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::u8path(path), ec);
}

// The error_code overload keeps remove_all from throwing for a file system error; an exception
// leaving a destructor would end the whole test program.
TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

namespace {

// Paths are UTF-8 everywhere; Windows would read a narrow one in its ANSI code page.
std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators copy every byte, white space included, where formatted input would
  // skip it. An empty file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string& path) {
  auto bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state in which write does nothing, so this one
  // test covers both the open and the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

void MakeDirectory(const std::string& path) {
  if (platform::MakeDirectory(path) != 0) throw std::runtime_error("cannot make the folder " + path);
}

void RemoveFile(const std::string& path) {
  platform::TErrorCode err = platform::DeleteFile(path);
  // Deletes first and looks afterwards: an error counts only if an entry is still there, so the
  // code for a missing file need not be told apart on each system.
  if (err != 0 && Exists(path)) throw std::runtime_error("cannot remove " + path);
}

void MakeSymlink(const std::string& target, const std::string& link) {
  std::error_code ec;
  // The target is stored as given and need not exist, so dangling links can be made too. A
  // relative target is resolved from the link's own folder.
  std::filesystem::create_symlink(target, link, ec);
  if (ec) throw std::runtime_error("cannot make the link " + link + ": " + ec.message());
}

std::string StoredNameFor(const std::string& path) {
  if (kNativePathStyle == TPathStyle::Windows) return NativePath(path);
  // "/tmp/a/b" becomes "C:\tmp\a\b". The path should be absolute, or no separator follows the
  // colon.
  std::string stored = "C:" + path;
  for (char& c : stored)
    if (c == '/') c = '\\';
  return stored;
}

bool Exists(const std::string& path) { return platform::EntryStatus(path).has_value(); }

int OpenDescriptorCount() {
#ifdef _WIN32
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return static_cast<int>(count);
#else
  // Each entry read counts, so ".", ".." and the descriptor opendir itself holds are in the total.
  // They are there on each call, so compare two counts rather than rely on one. Without /proc the
  // result is 0.
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++count;
    closedir(d);
  }
  return count;
#endif
}

std::int32_t StampOf(const std::string& path) {
  auto status = platform::EntryStatus(path);
  if (!status) throw std::runtime_error("no file " + path);
  auto stamp = DateTimeToFileDate(status->ModifiedTime);
  // A missing path throws above, but a time that has no packed form gives 0.
  return stamp ? *stamp : 0;
}

void SetModifiedTime(const std::string& path, std::time_t time) {
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFile(path, platform::TFileAccess::WriteExisting, err);
  // The time is set only through a handle that opened; either failure ends in the same exception.
  if (!file || !platform::SetFileTime(file, time)) throw std::runtime_error("cannot set time of " + path);
}

void SetStamp(const std::string& path, std::int32_t stamp) {
  // The stamp is unpacked before the path is touched, so an invalid one throws and leaves the file
  // as it was.
  auto t = FileDateToDateTime(stamp);
  if (!t) throw std::runtime_error("invalid stamp");
#ifdef _WIN32
  SetModifiedTime(path, *t);
#else
  // The entry's own time: a link's, not its target's.
  struct timespec times[2] = {{*t, 0}, {*t, 0}};
  // The pair holds access time, then modification time, so both are set, to a whole second.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot set time of " + path);
#endif
}

}  // namespace arv::test
