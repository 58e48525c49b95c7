/*
 * Sends an archive's volumes to numbered files or to memory. For files, Begin opens one, Write
 * gathers small pieces in a buffer, End writes out the rest and closes it, and PatchFirst reopens
 * the first volume by its path. Without Commit the destructor deletes what was created.
 */
#include "pack/volume_output.h"

#include <cstdio>
#include <cstring>

#include "pack/pack_error.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stream.h"

namespace arv::pack {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

std::string NumberedVolumePath(const std::string& firstVolumePath, int number) {
  if (number == 1) return firstVolumePath;
  if (number < 1 || number > kMaxVolumes)
    throw EPackError("Volume number " + std::to_string(number) + " cannot be written: a continuation marker holds " +
                     "three digits, so an archive has at most " + std::to_string(kMaxVolumes) + " volumes");
  // The reader's own rule, so that it finds every volume the writer names.
  std::string path = arv::VolumePath(firstVolumePath, VolumeNumberText(number));
  // setup.005 as the first volume would be overwritten by volume 5.
  if (path == firstVolumePath)
    throw EPackError("Volume " + std::to_string(number) + " of \"" + firstVolumePath +
                     "\" would have the first volume's own path; give the archive another extension");
  return path;
}

TFileVolumes::TFileVolumes(std::string firstVolumePath) : FFirst(std::move(firstVolumePath)) {
  FBuffer.reserve(kBufferSize);
}

TFileVolumes::~TFileVolumes() {
  // The open file is closed before its path is deleted; bytes still in the buffer are dropped.
  FFile.reset();
  if (FCommitted) return;
  for (const auto& path : FPaths) platform::DeleteFile(path);
}

void TFileVolumes::Begin(int number) {
  std::string path = NumberedVolumePath(FFirst, number);
  FFile = std::make_unique<TFileStream>(path, TFileMode::Create);
  // Noted only once the file is open, so a path that could not be created is not deleted by the
  // destructor.
  FPaths.push_back(path);
}

void TFileVolumes::Write(const void* data, std::size_t size) {
  // Earlier bytes go out first, which keeps the order when a large piece bypasses the buffer. With
  // 65,000 bytes held, 600 more would pass 65,536, so the buffer is emptied before they are added.
  if (FBuffer.size() + size > kBufferSize) Flush();
  if (size >= kBufferSize) {
    FFile->Write(data, size);
    return;
  }
  auto bytes = static_cast<const unsigned char*>(data);
  FBuffer.insert(FBuffer.end(), bytes, bytes + size);
}

void TFileVolumes::Flush() {
  if (!FBuffer.empty()) FFile->Write(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

void TFileVolumes::End() {
  Flush();
  FFile.reset();
}

void TFileVolumes::PatchFirst(std::int64_t offset, const void* data, std::size_t size) {
  TFileStream file(FFirst, TFileMode::OpenWrite);
  file.Seek(offset, TSeekOrigin::Beginning);
  file.Write(data, size);
}

void TMemoryVolumes::Begin(int) { FVolumes.emplace_back(); }

void TMemoryVolumes::Write(const void* data, std::size_t size) {
  auto bytes = static_cast<const unsigned char*>(data);
  FVolumes.back().insert(FVolumes.back().end(), bytes, bytes + size);
}

void TMemoryVolumes::PatchFirst(std::int64_t offset, const void* data, std::size_t size) {
  // Copies over bytes already there and cannot grow the volume: offset + size must stay within it.
  std::memcpy(FVolumes.front().data() + offset, data, size);
}

}  // namespace arv::pack
