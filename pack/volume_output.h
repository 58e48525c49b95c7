// Where the volumes of an archive being written go: files on disk, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace arv {
class TFileStream;
}

namespace arv::pack {

// The most volumes an archive can have: a continuation marker holds three digits.
inline constexpr int kMaxVolumes = 999;

// The path of volume number (1-based): the first volume is firstVolumePath
// itself; volume n > 1 is that path with the extension of its last component
// (from that component's last dot on) replaced by "." and n as three digits,
// or with that appended when there is no extension. This is the rule the reader
// follows from one volume to the next, so setup.arv leads to setup.002, setup.003.
std::string NumberedVolumePath(const std::string& firstVolumePath, int number);

class TVolumeOutput {
 public:
  virtual ~TVolumeOutput() = default;
  // Starts volume number; the previous volume, if any, has been ended.
  virtual void Begin(int number) = 0;
  virtual void Write(const void* data, std::size_t size) = 0;
  virtual void End() = 0;
  // Overwrites bytes of the first volume once every volume has been ended.
  virtual void PatchFirst(std::int64_t offset, const void* data, std::size_t size) = 0;
};

// Volumes as files named by NumberedVolumePath. Writes are gathered into a buffer so
// that the format's many 4-byte words do not each cost a system call. Volumes
// written by an output that is destroyed before Commit() are removed: a half
// written archive is worse than none.
class TFileVolumes : public TVolumeOutput {
 public:
  explicit TFileVolumes(std::string firstVolumePath);
  ~TFileVolumes() override;
  void Begin(int number) override;
  void Write(const void* data, std::size_t size) override;
  void End() override;
  void PatchFirst(std::int64_t offset, const void* data, std::size_t size) override;
  // Keeps the volumes written so far.
  void Commit() { FCommitted = true; }
  const std::vector<std::string>& Paths() const { return FPaths; }

 private:
  void Flush();

  std::string FFirst;
  std::vector<std::string> FPaths;
  std::unique_ptr<TFileStream> FFile;
  std::vector<unsigned char> FBuffer;
  bool FCommitted = false;
};

// Volumes as byte vectors, for tests and fuzzing.
class TMemoryVolumes : public TVolumeOutput {
 public:
  void Begin(int number) override;
  void Write(const void* data, std::size_t size) override;
  void End() override {}
  void PatchFirst(std::int64_t offset, const void* data, std::size_t size) override;
  const std::vector<std::vector<unsigned char>>& Volumes() const { return FVolumes; }

 private:
  std::vector<std::vector<unsigned char>> FVolumes;
};

}  // namespace arv::pack
