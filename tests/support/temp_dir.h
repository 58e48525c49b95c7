#pragma once

#include <cstdint>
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
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<unsigned char> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);  // anything at path, links included

// The number of file descriptors this process has open.
int OpenDescriptorCount();

// The stamp a file carries now (its modification time, packed).
std::int32_t StampOf(const std::string& path);
// Sets a file's modification time to the time a stamp stands for.
void SetStamp(const std::string& path, std::int32_t stamp);

}  // namespace arv::test
