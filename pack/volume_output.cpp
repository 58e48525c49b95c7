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

TFileVolumes::TFileVolumes(std::string firstVolumePath) : first_(std::move(firstVolumePath)) {
  buffer_.reserve(kBufferSize);
}

TFileVolumes::~TFileVolumes() {
  file_.reset();
  if (committed_) return;
  for (const auto& path : paths_) platform::DeleteFile(path);
}

void TFileVolumes::Begin(int number) {
  std::string path = NumberedVolumePath(first_, number);
  file_ = std::make_unique<TFileStream>(path, TFileMode::Create);
  paths_.push_back(path);
}

void TFileVolumes::Write(const void* data, std::size_t size) {
  if (buffer_.size() + size > kBufferSize) Flush();
  if (size >= kBufferSize) {
    file_->Write(data, size);
    return;
  }
  auto bytes = static_cast<const unsigned char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void TFileVolumes::Flush() {
  if (!buffer_.empty()) file_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void TFileVolumes::End() {
  Flush();
  file_.reset();
}

void TFileVolumes::PatchFirst(std::int64_t offset, const void* data, std::size_t size) {
  TFileStream file(first_, TFileMode::OpenWrite);
  file.Seek(offset, TSeekOrigin::Beginning);
  file.Write(data, size);
}

void TMemoryVolumes::Begin(int) { volumes_.emplace_back(); }

void TMemoryVolumes::Write(const void* data, std::size_t size) {
  auto bytes = static_cast<const unsigned char*>(data);
  volumes_.back().insert(volumes_.back().end(), bytes, bytes + size);
}

void TMemoryVolumes::PatchFirst(std::int64_t offset, const void* data, std::size_t size) {
  std::memcpy(volumes_.front().data() + offset, data, size);
}

}  // namespace arv::pack
