#include "archive_cursor.h"

#include "base/errors.h"
#include "base/format.h"
#include "base/paths.h"
#include "block_buffers.h"
#include "block_decoder.h"

namespace arv {

EOversizedBlock::EOversizedBlock(std::int64_t size)
    : EArchiveError("Invalid archive type: a block of " + std::to_string(size) + " bytes is larger than " +
                    std::to_string(format::kMaxBlock)) {}

ECannotReadArchive::ECannotReadArchive(std::string reason)
    : EArchiveError("Cannot read archive"), reason_(std::move(reason)) {}

TArchiveCursor::TArchiveCursor(std::string firstVolume) : isStream_(false), volume_(std::move(firstVolume)) {}

TArchiveCursor::TArchiveCursor(TStream& source) : isStream_(true), volume_(":STREAM"), source_(&source) {}

TArchiveCursor::~TArchiveCursor() = default;

TStream& TArchiveCursor::Source() {
  if (!source_) throw EReadError();
  return *source_;
}

TArchiveHeader TArchiveCursor::ReadHeader(bool keepTitle) {
  TArchiveHeader header;
  try {
    if (!isStream_) OpenVolume(volume_);
    TStream& s = Source();
    std::int32_t titleLength = s.ReadInt32();
    if (titleLength < 0) throw EArchiveError("its title length is negative");
    if (keepTitle)
      header.Title = s.ReadString(static_cast<std::size_t>(titleLength));
    else
      s.Seek(titleLength, TSeekOrigin::Current);
    header.TotalSize = s.ReadInt32();
    header.SecondValue = s.ReadInt32();
  } catch (const EReadError&) {
    throw ECannotReadArchive("its header is cut short");
  } catch (const EBackupError& e) {
    throw ECannotReadArchive(e.what());
  }
  return header;
}

TEntry TArchiveCursor::NextEntry() {
  TStream& s = Source();
  std::int32_t length;
  do length = s.ReadInt32();
  while (length < 0);
  if (length == 0) return {TEntryType::End, {}};
  std::string name = s.ReadString(static_cast<std::size_t>(length));
  TEntryType type = name.starts_with(format::kNextDisk) ? TEntryType::Marker : TEntryType::File;
  return {type, std::move(name)};
}

std::int32_t TArchiveCursor::ReadStamp() { return Source().ReadInt32(); }

void TArchiveCursor::BeginSection() { CheckMagic(Source()); }

TBlock TArchiveCursor::NextBlock(TBlockRead how) {
  TStream& s = Source();
  std::int32_t word = s.ReadInt32();
  if (word == 0) return {};
  TBlock block;
  block.Payload = word < 0 ? -static_cast<std::int64_t>(word) : word;
  block.Compressed = word > 0;
  // A payload larger than a block may be is never read into the fixed buffers.
  bool oversized = block.Payload > static_cast<std::int64_t>(format::kMaxBlock);
  if (how == TBlockRead::PassOver || oversized) {
    s.Seek(block.Payload, TSeekOrigin::Current);
    block.Type = how == TBlockRead::PassOver ? TBlockType::PassedOver : TBlockType::Oversized;
    return block;
  }
  if (!buffers_) buffers_ = std::make_unique<TBlockBuffers>();
  s.ReadBuffer(buffers_->input, static_cast<std::size_t>(block.Payload));
  block.Type = TBlockType::Data;
  block.Data = buffers_->input;
  block.Size = static_cast<std::size_t>(block.Payload);
  if (how == TBlockRead::Decode && block.Compressed) {
    bool ok = true;
    block.Size = buffers_->inflater.Inflate(buffers_->input, block.Size, buffers_->output, ok);
    block.Data = buffers_->output;
    block.Damaged = !ok;
  }
  return block;
}

std::string TArchiveCursor::NextVolume(const std::string& markerName) const {
  std::string next = VolumePath(volume_, MarkerVolumeNumber(markerName));
  if (volumes_.contains(next))
    throw EArchiveError("Invalid archive type: the volume chain returns to " + next);
  return next;
}

void TArchiveCursor::ReleaseVolume() {
  owned_.reset();
  if (!isStream_) source_ = nullptr;
}

void TArchiveCursor::OpenVolume(const std::string& path) {
  ReleaseVolume();
  owned_ = std::make_unique<TFileStream>(path, TFileMode::OpenRead);
  source_ = owned_.get();
  volume_ = path;
  volumes_.insert(path);
}

}  // namespace arv
