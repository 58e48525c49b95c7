#include "archive_cursor.h"

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "base/file_services.h"
#include "base/format.h"
#include "base/paths.h"
#include "block_buffers.h"
#include "archive_format.h"
#include "decode_ahead.h"

namespace arv {

namespace {
std::atomic<bool> decode_ahead_by_default{true};
}  // namespace

bool DecodeAheadByDefault() { return decode_ahead_by_default.load(); }
void SetDecodeAheadByDefault(bool on) { decode_ahead_by_default.store(on); }

EOversizedBlock::EOversizedBlock(std::int64_t size)
    : EArchiveError("Invalid archive type: a block of " + std::to_string(size) + " bytes is larger than " +
                    std::to_string(format::kMaxBlock)) {}

ECannotReadArchive::ECannotReadArchive(std::string reason)
    : EArchiveError("Cannot read archive"), reason_(std::move(reason)) {}

TArchiveCursor::TArchiveCursor(std::string firstVolume) : isStream_(false), volume_(std::move(firstVolume)) {}

TArchiveCursor::TArchiveCursor(TStream& source) : isStream_(true), volume_(":STREAM"), source_(&source) {}

TArchiveCursor::~TArchiveCursor() { EndAhead(); }

TStream& TArchiveCursor::Source() {
  if (!source_) throw EReadError();
  return *source_;
}

TArchiveHeader TArchiveCursor::ReadHeader(bool keepTitle) {
  TArchiveHeader header;
  try {
    if (!isStream_) OpenSource(volume_);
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
  StartAhead(false);
  return header;
}

const TEntry& TArchiveCursor::NextEntry() {
  if (TAheadItem* item = AheadItem()) {
    if (item->Kind != TAheadItem::TKind::Entry) throw std::logic_error("archive cursor: an entry inside a section");
    entry_.Type = item->EntryType;
    entry_.Name.assign(item->Name);
    ahead_->Pop();
    // A marker and the end word end the thread's part: what follows them is the caller's choice.
    if (entry_.Type != TEntryType::File) EndAhead();
    return entry_;
  }
  TStream& s = Source();
  std::int32_t length = ReadLengthWord(s);
  entry_.Type = TEntryType::End;
  entry_.Name.clear();
  if (length == 0) return entry_;
  entry_.Name = s.ReadString(static_cast<std::size_t>(length));
  entry_.Type = EntryTypeOf(entry_.Name);
  return entry_;
}

std::int32_t TArchiveCursor::ReadStamp() {
  if (TAheadItem* item = AheadItem()) {
    if (item->Kind != TAheadItem::TKind::Stamp) throw std::logic_error("archive cursor: a stamp out of place");
    std::int32_t stamp = item->Value;
    ahead_->Pop();
    return stamp;
  }
  return Source().ReadInt32();
}

void TArchiveCursor::BeginSection() {
  bool continuing = std::exchange(continuing_, false);
  try {
    if (TAheadItem* item = AheadItem()) {
      if (item->Kind != TAheadItem::TKind::Magic) throw std::logic_error("archive cursor: a section out of place");
      ahead_->Pop();
      return;
    }
    CheckMagic(Source());
  } catch (const EArchiveError&) {
    // Which of the volumes it is, is what the user needs to know to replace it.
    if (!continuing) throw;
    throw EArchiveError("Invalid archive type: the volume " + volume_ +
                        " does not begin with the data section that a continuation volume begins with");
  }
}

bool TArchiveCursor::ReadSection(TBlockRead how, const TEachBlock& each, bool readBlocks) {
  BeginSection();
  if (!readBlocks) return false;
  for (;;) {
    TBlock block = NextBlock(how);
    if (!each(block)) return false;
    if (block.Type == TBlockType::End) return true;
  }
}

TBlock TArchiveCursor::NextBlock(TBlockRead how) {
  if (TAheadItem* item = AheadItem()) {
    if (item->Kind != TAheadItem::TKind::Block) throw std::logic_error("archive cursor: a block out of place");
    if (how == TBlockRead::Payload) throw std::logic_error("archive cursor: payloads are not kept while decoding ahead");
    if (how == TBlockRead::PassOver) {
      // Only what the size word said: another thread may be inflating the bytes.
      TBlock block;
      block.Type = item->Block.Type == TBlockType::End ? TBlockType::End : TBlockType::PassedOver;
      block.Payload = item->Block.Payload;
      block.Offset = item->Block.Offset;
      block.Compressed = item->Block.Compressed;
      ahead_->PassingOver(item->Section);
      ahead_->Pop();
      return block;
    }
    TBlock block = ahead_->FrontInflated().Block;
    // The bytes stay in the pool until the caller asks for anything else.
    holdsBlock_ = item->Buffer != nullptr;
    if (!holdsBlock_) ahead_->Pop();
    return block;
  }
  TStream& s = Source();
  TBlock block = ReadBlockWord(s);
  if (block.Type == TBlockType::End) return block;
  if (how == TBlockRead::PassOver || block.Type == TBlockType::Oversized) {
    s.Seek(block.Payload, TSeekOrigin::Current);
    if (how == TBlockRead::PassOver) block.Type = TBlockType::PassedOver;
    return block;
  }
  if (!buffers_) buffers_ = std::make_unique<TBlockBuffers>();
  block.Size = static_cast<std::size_t>(block.Payload);
  buffers_->input.ReadFull(s, block.Size);
  block.Data = buffers_->input.Data();
  if (how == TBlockRead::Decode && block.Compressed) {
    bool ok = true;
    block.Size = buffers_->output.InflateFrom(buffers_->inflater, buffers_->input, block.Size, ok);
    block.Data = buffers_->output.Data();
    block.Damaged = !ok;
  }
  return block;
}

TAheadItem* TArchiveCursor::AheadItem() {
  if (!ahead_) return nullptr;
  GiveBackBlock();
  TAheadItem* item = &ahead_->Front();
  if (item->Kind == TAheadItem::TKind::Failure) {
    std::exception_ptr failure = item->Failure;
    EndAhead();
    std::rethrow_exception(failure);
  }
  if (item->Kind == TAheadItem::TKind::Handover) {
    // The thread stopped where it could not be sure to read as the caller
    // would; the caller's thread reads the same bytes again itself.
    std::int64_t at = item->At;
    EndAhead();
    Source().Seek(at, TSeekOrigin::Beginning);
    return nullptr;
  }
  return item;
}

void TArchiveCursor::GiveBackBlock() {
  if (!holdsBlock_) return;
  holdsBlock_ = false;
  ahead_->Pop();
}

void TArchiveCursor::StartAhead(bool atSection) {
  if (!decodeAhead_ || !source_) return;
  try {
    if (!pool_) pool_ = std::make_unique<TAheadPool>();
    ahead_ = std::make_unique<TDecodeAhead>(*source_, atSection ? TDecodeAhead::TStart::Section : TDecodeAhead::TStart::Entries,
                                          *pool_);
  } catch (const std::system_error&) {
    ahead_.reset();  // no second thread to be had: the caller's thread reads, as it always could
  }
}

void TArchiveCursor::EndAhead() {
  holdsBlock_ = false;
  ahead_.reset();
}

std::string TArchiveCursor::NextVolumePath(const std::string& markerName) const {
  return VolumePath(volume_, MarkerVolumeNumber(markerName));
}

bool TArchiveCursor::ContinueIn(const std::string& markerName, const TVolumeWait& wait) {
  if (isStream_) throw EArchiveError("Invalid archive type: a stream source cannot continue in another volume");
  std::string next = NextVolumePath(markerName);
  if (volumes_.contains(next)) throw EArchiveError("Invalid archive type: the volume chain returns to " + next);
  ReleaseVolume();
  do
    if (!wait(next, FileExists(next))) return false;
  while (!FileExists(next));
  OpenSource(next);
  continuing_ = true;
  StartAhead(true);  // a continuation volume begins with the section that continues the cut file
  return true;
}

void TArchiveCursor::ReleaseVolume() {
  EndAhead();
  owned_.reset();
  if (!isStream_) source_ = nullptr;
}

void TArchiveCursor::OpenSource(const std::string& path) {
  ReleaseVolume();
  owned_ = std::make_unique<TFileStream>(path, TFileMode::OpenRead);
  source_ = owned_.get();
  volume_ = path;
  volumes_.insert(path);
}

}  // namespace arv
