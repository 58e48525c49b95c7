/*
 * Reads an archive record by record, across volumes: the header, then entries, stamps and sections
 * of blocks. Reads are checked against FOrder and then take their record from the queue of a
 * second thread that reads ahead or, without such a thread, from the stream itself. The thread can
 * start after the header and at the start of a continuation volume; it ends at a marker, the end
 * word, a failure or a handover. While it runs the stream is its to read, so the caller's side
 * touches the stream only after EndAhead.
 */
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
std::atomic<bool> DecodeAheadOn{true};

// Both threads read by the same record order, so this fails only on a fault of ours.
void CheckItem(const TAheadItem& item, TAheadItem::TKind kind) {
  if (item.Kind != kind) throw std::logic_error("archive cursor: the thread reading ahead lost its place");
}
}  // namespace

bool DecodeAheadByDefault() { return DecodeAheadOn.load(); }
void SetDecodeAheadByDefault(bool on) { DecodeAheadOn.store(on); }

EOversizedBlock::EOversizedBlock(std::int64_t size)
    : EArchiveError("Invalid archive type: a block of " + std::to_string(size) + " bytes is larger than " +
                    std::to_string(format::kMaxBlock)) {}

ECannotReadArchive::ECannotReadArchive(std::string reason)
    : EArchiveError("Cannot read archive"), FReason(std::move(reason)) {}

TArchiveCursor::TArchiveCursor(std::string firstVolume) : FIsStream(false), FVolume(std::move(firstVolume)) {}

TArchiveCursor::TArchiveCursor(TStream& source) : FIsStream(true), FVolume(":STREAM"), FSource(&source) {}

TArchiveCursor::~TArchiveCursor() { EndAhead(); }

TStream& TArchiveCursor::Source() {
  if (!FSource) throw EReadError();
  return *FSource;
}

TArchiveHeader TArchiveCursor::ReadHeader(bool keepTitle) {
  TArchiveHeader header;
  try {
    if (!FIsStream) OpenSource(FVolume);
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
  // Only now, with the header read, does the stream stand at the first entry, where the thread has
  // to start.
  FOrder = TRecordOrder(TRecord::Entry);
  StartAhead(false);
  return header;
}

void TArchiveCursor::Expect(TRecord record, const char* what) const {
  if (FOrder.Next() != record) throw std::logic_error(std::string("archive cursor: ") + what + " out of place");
}

// The reference is to FEntry, which the next call overwrites; a caller that needs the entry longer
// copies it.
const TEntry& TArchiveCursor::NextEntry() {
  Expect(TRecord::Entry, "an entry");
  if (TAheadItem* item = AheadItem()) {
    CheckItem(*item, TAheadItem::TKind::Entry);
    FEntry.Type = item->EntryType;
    FEntry.Name.assign(item->Name);
    FAhead->Pop();
  } else {
    TStream& s = Source();
    std::int32_t length = ReadLengthWord(s);
    FEntry.Name.clear();
    if (length > 0) FEntry.Name = s.ReadString(static_cast<std::size_t>(length));
    FEntry.Type = length == 0 ? TEntryType::End : EntryTypeOf(FEntry.Name);
  }
  FOrder.Read(FEntry.Type);
  // A marker and the end word end the thread's part: what follows them is the caller's choice.
  if (FOrder.Next() == TRecord::Nothing) EndAhead();
  return FEntry;
}

std::int32_t TArchiveCursor::ReadStamp() {
  Expect(TRecord::Stamp, "a stamp");
  std::int32_t stamp;
  if (TAheadItem* item = AheadItem()) {
    CheckItem(*item, TAheadItem::TKind::Stamp);
    stamp = item->Value;
    FAhead->Pop();
  } else {
    stamp = Source().ReadInt32();
  }
  FOrder.ReadStamp();
  return stamp;
}

// Looks ahead without moving on: hands out what the thread prepared with the first block of the
// section about to begin. Null when no thread reads, when the section continues a cut file, or
// when a handover or failure comes next. The move leaves the item empty, so a second call gets
// null.
std::unique_ptr<TPrepared> TArchiveCursor::TakePrepared() {
  Expect(TRecord::Section, "taking what was prepared");
  if (!FAhead || FContinuing) return nullptr;
  GiveBackBlock();
  // A section's magic is never the thread's last item: its first block, a
  // handover or a failure follows.
  if (FAhead->Front().Kind != TAheadItem::TKind::Magic) return nullptr;
  TAheadItem& block = FAhead->Second();
  if (block.Kind != TAheadItem::TKind::Block) return nullptr;
  return std::move(block.Prepared);
}

void TArchiveCursor::BeginSection() {
  Expect(TRecord::Section, "a section");
  // Cleared even when the magic turns out wrong, so only the first section of a continuation
  // volume gets the message naming the volume.
  bool continuing = std::exchange(FContinuing, false);
  try {
    if (TAheadItem* item = AheadItem()) {
      CheckItem(*item, TAheadItem::TKind::Magic);
      FAhead->Pop();
    } else {
      CheckMagic(Source());
    }
    FOrder.ReadMagic();
  } catch (const EArchiveError&) {
    // Which of the volumes it is, is what the user needs to know to replace it.
    if (!continuing) throw;
    throw EArchiveError("Invalid archive type: the volume " + FVolume +
                        " does not begin with the data section that a continuation volume begins with");
  }
}

// True only when the End block was reached and each accepted it. With readBlocks false the magic
// is consumed and the blocks are still to come.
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
  Expect(TRecord::Block, "a block");
  TBlock block = ReadBlock(how);
  FOrder.Read(block.Type);
  return block;
}

TBlock TArchiveCursor::ReadBlock(TBlockRead how) {
  if (TAheadItem* item = AheadItem()) {
    CheckItem(*item, TAheadItem::TKind::Block);
    if (how == TBlockRead::Payload) throw std::logic_error("archive cursor: payloads are not kept while decoding ahead");
    if (how == TBlockRead::PassOver) {
      // Only what the size word said: another thread may be inflating the bytes.
      TBlock block;
      // End keeps its type, since FOrder and the loop in ReadSection find the section's end by it.
      block.Type = item->Block.Type == TBlockType::End ? TBlockType::End : TBlockType::PassedOver;
      block.Payload = item->Block.Payload;
      block.Offset = item->Block.Offset;
      block.Compressed = item->Block.Compressed;
      FAhead->PassingOver(item->Section);
      FAhead->Pop();
      return block;
    }
    TBlock block = FAhead->FrontInflated().Block;
    // The bytes stay in the pool until the caller asks for anything else.
    FHoldsBlock = item->Buffer != nullptr;
    if (!FHoldsBlock) FAhead->Pop();
    return block;
  }
  TStream& s = Source();
  TBlock block = ReadBlockWord(s);
  if (block.Type == TBlockType::End) return block;
  // An oversized block is stepped over without loading it; outside PassOver it keeps its type, so
  // that the caller decides what it means.
  if (how == TBlockRead::PassOver || block.Type == TBlockType::Oversized) {
    s.Seek(block.Payload, TSeekOrigin::Current);
    if (how == TBlockRead::PassOver) block.Type = TBlockType::PassedOver;
    return block;
  }
  if (!FBuffers) FBuffers = std::make_unique<TBlockBuffers>();
  // Size starts as the stored length and becomes the decoded one: 100 bytes that inflate to 400
  // leave Payload 100 and Size 400. Damage is flagged, not thrown.
  block.Size = static_cast<std::size_t>(block.Payload);
  FBuffers->Input.ReadFull(s, block.Size);
  block.Data = FBuffers->Input.Data();
  if (how == TBlockRead::Decode && block.Compressed) {
    bool ok = true;
    block.Size = FBuffers->Output.InflateFrom(FBuffers->Inflater, FBuffers->Input, block.Size, ok);
    block.Data = FBuffers->Output.Data();
    block.Damaged = !ok;
  }
  return block;
}

// Null means the caller must read from the stream itself. Looking at the queue also ends the loan
// of the last block's bytes.
TAheadItem* TArchiveCursor::AheadItem() {
  if (!FAhead) return nullptr;
  GiveBackBlock();
  TAheadItem* item = &FAhead->Front();
  if (item->Kind == TAheadItem::TKind::Failure) {
    // Copied first, because EndAhead destroys the queue that item points into.
    std::exception_ptr failure = item->Failure;
    EndAhead();
    std::rethrow_exception(failure);
  }
  if (item->Kind == TAheadItem::TKind::Handover) {
    // The thread stopped where it could not be sure to read as the caller
    // would; the caller's thread reads the same bytes again itself.
    std::int64_t at = item->At;
    // The thread has to be gone before the seek, as both use one stream. From here to the next
    // volume the caller's thread does the reading.
    EndAhead();
    Source().Seek(at, TSeekOrigin::Beginning);
    return nullptr;
  }
  return item;
}

void TArchiveCursor::GiveBackBlock() {
  if (!FHoldsBlock) return;
  FHoldsBlock = false;
  FAhead->Pop();
}

void TArchiveCursor::StartAhead(bool atSection) {
  if (!FDecodeAhead || !FSource) return;
  try {
    if (!FPool) FPool = std::make_unique<TAheadPool>();
    const auto start = atSection ? TDecodeAhead::TStart::Section : TDecodeAhead::TStart::Entries;
    FAhead = std::make_unique<TDecodeAhead>(*FSource, start, *FPool, &FPrepare);
  } catch (const std::system_error&) {
    FAhead.reset();  // no second thread to be had: the caller's thread reads, as it always could
  }
}

void TArchiveCursor::EndAhead() {
  // A flag left set would make GiveBackBlock pop from a queue that is gone.
  FHoldsBlock = false;
  FAhead.reset();
}

// Worked out from the current volume, not the first: in setup.002 a marker for volume 3 leads to
// setup.003.
std::string TArchiveCursor::NextVolumePath(const std::string& markerName) const {
  return VolumePath(FVolume, MarkerVolumeNumber(markerName));
}

bool TArchiveCursor::ContinueIn(const std::string& markerName, const TVolumeWait& wait) {
  if (FIsStream) throw EArchiveError("Invalid archive type: a stream source cannot continue in another volume");
  std::string next = NextVolumePath(markerName);
  // FVolumes holds the paths opened so far, so a marker in setup.003 naming volume 2 is refused
  // instead of looping without end.
  if (FVolumes.contains(next)) throw EArchiveError("Invalid archive type: the volume chain returns to " + next);
  ReleaseVolume();
  // wait is asked at least once, even when the file is there, and can still refuse. If it agrees
  // while the file is missing, it is asked again. On refusal the old volume is already closed.
  do
    if (!wait(next, FileExists(next))) return false;
  while (!FileExists(next));
  OpenSource(next);
  FOrder = TRecordOrder(TRecord::Section);
  FContinuing = true;
  StartAhead(true);  // a continuation volume begins with the section that continues the cut file
  return true;
}

void TArchiveCursor::ReleaseVolume() {
  // The thread must end before the stream it reads is destroyed.
  EndAhead();
  FOwned.reset();
  if (!FIsStream) FSource = nullptr;
}

void TArchiveCursor::OpenSource(const std::string& path) {
  ReleaseVolume();
  FOwned = std::make_unique<TFileStream>(path, TFileMode::OpenRead);
  FSource = FOwned.get();
  FVolume = path;
  FVolumes.insert(path);
}

}  // namespace arv
