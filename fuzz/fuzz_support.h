// What the fuzz targets share: a private work directory that is emptied
// between inputs, a snapshot of a directory tree to prove that nothing
// appeared where it must not, and a host that never waits for an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "restore/host.h"

namespace arv::fuzz {

using TBytes = std::vector<unsigned char>;

// A directory of this process's own, made once and kept for the whole run.
const std::string& WorkRoot();

// Removes everything below path, path itself kept; missing path is fine.
void EmptyDirectory(const std::string& path);
void MakeDirectory(const std::string& path);
void WriteBytes(const std::string& path, const unsigned char* data, std::size_t size);
TBytes ReadBytes(const std::string& path);

// Every path below root (relative to it) with its type and size; links are not followed.
using TTree = std::map<std::string, std::string>;
TTree Snapshot(const std::string& root);

// The manifest our writer stores for files at these paths below the packed
// root (mode 0644, every folder listed before what it holds, mode 0755).
std::string ManifestOf(const std::vector<std::pair<std::string, TBytes>>& files, std::int32_t stamp);

// Prints why and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& why);

// Answers every box Cancel and shows nothing.
class TQuietHost : public THost {
 public:
  TMsgResult MessageDialog(const std::string&, const std::string&, TMsgIcon, TMsgButtons) override {
    return TMsgResult::Cancel;
  }
};

// Reads the input front to back; past its end every read yields zeros.
class TInput {
 public:
  TInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::size_t Left() const { return FSize - FPos; }
  const std::uint8_t* Here() const { return FData + FPos; }
  void Skip(std::size_t n) { FPos += n < Left() ? n : Left(); }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

}  // namespace arv::fuzz
