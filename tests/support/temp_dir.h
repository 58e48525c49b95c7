#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace arv::test {

// A fresh folder under the system's temporary directory, removed with its contents.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& path() const { return FPath; }
  std::string operator/(const std::string& name) const;

 private:
  std::string FPath;
};

std::vector<unsigned char> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);  // anything at path, links included

// Folders and files made and removed the same way on every system; both throw
// naming the path.
void MakeDirectory(const std::string& path);
void RemoveFile(const std::string& path);  // nothing there is no failure
// The folder at path and everything in it, links not followed; nothing there is no failure.
void RemoveTree(const std::string& path);

// The symbolic link link leading to target. Skip the test on Windows first
// (ARV_SKIP_ON_WINDOWS): making links needs a privilege there that a test
// cannot count on, and Wine does not make them.
void MakeSymlink(const std::string& target, const std::string& link);
#ifdef _WIN32
#define ARV_SKIP_ON_WINDOWS(why) GTEST_SKIP() << (why)
#else
#define ARV_SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif

// The stored name that an empty restore directory sends to path: on Linux
// "C:" and the path with "\" for "/", on Windows the path itself.
std::string StoredNameFor(const std::string& path);

// The number of file descriptors (handles on Windows) this process has open.
int OpenDescriptorCount();

// The stamp a file carries now (its modification time, packed).
std::int32_t StampOf(const std::string& path);
// Sets a file's modification time.
void SetModifiedTime(const std::string& path, std::time_t time);
// Sets a file's modification time to the time a stamp stands for.
void SetStamp(const std::string& path, std::int32_t stamp);

}  // namespace arv::test
