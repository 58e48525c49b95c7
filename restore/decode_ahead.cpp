#include "decode_ahead.h"

#include <algorithm>

#include "base/errors.h"
#include "archive_format.h"

namespace arv {

namespace {
// Longer names are read by the caller's thread: a damaged length word must
// not make the reading thread hold a name the caller may never ask for.
constexpr std::int32_t kLongestNameAhead = 4096;
// Blocks the reading thread reads ahead raw before it inflates the oldest:
// enough that the caller, catching up, finds one to inflate itself.
constexpr std::size_t kRawAhead = 4;
}  // namespace

void TAheadItem::Inflate(TBlockInflater& inflater) {
  bool ok = true;
  Block.Size = Buffer->inflated.InflateFrom(inflater, Buffer->payload, static_cast<std::size_t>(Block.Payload), ok);
  Block.Data = Buffer->inflated.Data();
  Block.Damaged = !ok;
}

TDecodeAhead::TDecodeAhead(TStream& source, TStart start, TAheadPool& pool) : FSource(source), FPool(pool) {
  std::fill_n(FPool.publishedRaw.get(), FPool.itemCount, false);
  FThread = std::thread([this, start] { Run(start); });
}

TDecodeAhead::~TDecodeAhead() {
  FStop.store(true);
  {
    std::lock_guard lock(FMutex);
    FReaderRung = true;
    FReaderWake.notify_one();
  }
  FThread.join();
}

void TDecodeAhead::Run(TStart start) {
  try {
    Read(start);
  } catch (...) {
    if (TAheadItem* item = Slot(false)) {
      item->Kind = TAheadItem::TKind::Failure;
      item->Failure = std::current_exception();
      Publish(true);
    }
  }
  // Nothing more to read: help with what is left raw until the caller has it all.
  while (!FStop.load() && InflateOldest()) {
  }
}

void TDecodeAhead::Read(TStart start) {
  TRecordOrder order(start == TStart::Section ? TRecord::Section : TRecord::Entry);
  for (;;) {
    TAheadItem* item = nullptr;
    switch (order.Next()) {
      case TRecord::Entry:
        if (!ReadEntry(order)) return;
        break;
      case TRecord::Stamp: {
        std::int32_t stamp = FSource.ReadInt32();
        if (!(item = Slot(false))) return;
        item->Kind = TAheadItem::TKind::Stamp;
        item->Value = stamp;
        Publish(false);
        order.ReadStamp();
        break;
      }
      case TRecord::Section:
        CheckMagic(FSource);
        ++FIn.section;
        if (!(item = Slot(false))) return;
        item->Kind = TAheadItem::TKind::Magic;
        Publish(false);
        order.ReadMagic();
        break;
      case TRecord::Block:
        if (!ReadBlock(order)) return;
        break;
      case TRecord::Nothing:
        return;  // a marker or the end word: what is read next is the caller's choice
    }
  }
}

bool TDecodeAhead::ReadEntry(TRecordOrder& order) {
  std::int32_t length = ReadLengthWord(FSource);
  TAheadItem* item = Slot(false);
  if (!item) return false;
  if (length > kLongestNameAhead) {
    item->Kind = TAheadItem::TKind::Handover;
    item->At = FSource.Position() - 4;
    Publish(true);
    return false;
  }
  item->Kind = TAheadItem::TKind::Entry;
  item->Name.resize(static_cast<std::size_t>(length));
  if (length > 0) FSource.ReadBuffer(item->Name.data(), item->Name.size());
  item->EntryType = length == 0 ? TEntryType::End : EntryTypeOf(item->Name);
  order.Read(item->EntryType);
  Publish(order.Next() == TRecord::Nothing);
  return true;
}

bool TDecodeAhead::ReadBlock(TRecordOrder& order) {
  TBlock block = ReadBlockWord(FSource);
  bool data = block.Type == TBlockType::Data;
  TAheadItem* item = Slot(data);
  if (!item) return false;
  item->Kind = TAheadItem::TKind::Block;
  item->Section = FIn.section;
  if (block.Type == TBlockType::Oversized) FSource.Seek(block.Payload, TSeekOrigin::Current);
  if (data) {
    TAheadBuffer* buffer = &FPool.buffers[FIn.buffers.load(std::memory_order_relaxed) % FPool.bufferCount];
    auto size = static_cast<std::size_t>(block.Payload);
    bool read = false;
    try {
      read = buffer->payload.ReadUpTo(FSource, size) == size;
    } catch (const EBackupError&) {
    }
    if (!read) {
      // A payload the caller may pass over without reading it: whether
      // this is a failure is the caller's to find out.
      item->Kind = TAheadItem::TKind::Handover;
      item->At = block.Offset - 4;
      Publish(true);
      return false;
    }
    item->Buffer = buffer;
    block.Data = buffer->payload.Data();
    block.Size = size;
    if (block.Compressed) item->State.store(TAheadItem::Raw, std::memory_order_relaxed);
  }
  item->Block = block;
  Publish(false);
  order.Read(block.Type);
  return true;
}

TAheadItem* TDecodeAhead::Slot(bool buffer) {
  const std::uint64_t items = FIn.items.load(std::memory_order_relaxed);
  const std::uint64_t buffers = FIn.buffers.load(std::memory_order_relaxed);
  auto room = [&] {
    return items - FIn.seenItemsOut < FPool.itemCount &&
           (!buffer || buffers - FIn.seenBuffersOut < FPool.bufferCount);
  };
  auto look = [&] {
    FIn.seenItemsOut = FOut.items.load();
    FIn.seenBuffersOut = FOut.buffers.load();
  };
  for (;;) {
    if (FStop.load(std::memory_order_relaxed)) return nullptr;
    if (!room()) look();
    bool hasRoom = room();
    if ((FIn.rawAhead >= kRawAhead || !hasRoom) && InflateOldest()) continue;
    if (hasRoom) break;
    std::unique_lock lock(FMutex);
    FReaderSleeping.store(true);
    look();
    if (room() || FStop.load()) {
      FReaderSleeping.store(false);
      continue;
    }
    // The caller may be asleep waiting for a batch; the whole pool is ready.
    if (FCallerSleeping.load()) {
      FCallerSleeping.store(false);
      FCallerRung = true;
      FCallerWake.notify_one();
    }
    FReaderWake.wait(lock, [this] { return FReaderRung; });
    FReaderRung = false;
  }
  // The slot's last item must be behind the search for raw blocks before it is used again.
  while (FIn.inflateNext + FPool.itemCount <= items) PassItem();
  TAheadItem* item = &FPool.items[items % FPool.itemCount];
  item->Buffer = nullptr;
  item->State.store(TAheadItem::Ready, std::memory_order_relaxed);
  item->Failure = nullptr;
  return item;
}

void TDecodeAhead::Publish(bool last) {
  const std::uint64_t items = FIn.items.load(std::memory_order_relaxed);
  TAheadItem& item = FPool.items[items % FPool.itemCount];
  bool raw = item.State.load(std::memory_order_relaxed) == TAheadItem::Raw;
  FPool.publishedRaw[items % FPool.itemCount] = raw;
  FIn.rawAhead += raw;
  if (item.Buffer) FIn.buffers.store(FIn.buffers.load(std::memory_order_relaxed) + 1);
  FIn.items.store(items + 1);
  if (FCallerSleeping.load() && (last || FIn.rawAhead >= kRawAhead || ReadyEnough()))
    Ring(FCallerSleeping, FCallerRung, FCallerWake);
}

bool TDecodeAhead::InflateOldest() {
  const std::uint64_t published = FIn.items.load(std::memory_order_relaxed);
  // Acquire: Slot trusts this count to hand out a slot again, so the caller's
  // last look at the items it gave back must come before.
  FIn.seenItemsOut = FOut.items.load(std::memory_order_acquire);
  while (FIn.inflateNext < FIn.seenItemsOut) PassItem();  // taken already: inflated, or passed over
  while (FIn.inflateNext < published) {
    TAheadItem& item = FPool.items[FIn.inflateNext % FPool.itemCount];
    bool raw = FPool.publishedRaw[FIn.inflateNext % FPool.itemCount];
    PassItem();
    if (!raw || item.Section == FPassOver.load(std::memory_order_relaxed)) continue;
    std::uint8_t expected = TAheadItem::Raw;
    if (!item.State.compare_exchange_strong(expected, TAheadItem::Claimed)) continue;  // the caller's
    item.Inflate(FPool.readerInflater);
    item.State.store(TAheadItem::Ready);
    return true;
  }
  return false;
}

void TDecodeAhead::PassItem() {
  bool& raw = FPool.publishedRaw[FIn.inflateNext++ % FPool.itemCount];
  if (raw) --FIn.rawAhead;
  raw = false;
}

bool TDecodeAhead::ReadyEnough() const {
  return FIn.items.load(std::memory_order_relaxed) - FOut.items.load() >= FPool.itemCount / 4 ||
         FIn.buffers.load(std::memory_order_relaxed) - FOut.buffers.load() >= FPool.bufferCount / 4;
}

void TDecodeAhead::Ring(std::atomic<bool>& sleeping, bool& rung, std::condition_variable& wake) {
  std::lock_guard lock(FMutex);
  if (!sleeping.load()) return;
  sleeping.store(false);
  rung = true;
  wake.notify_one();
}

TAheadItem& TDecodeAhead::Front() {
  const std::uint64_t out = FOut.items.load(std::memory_order_relaxed);
  if (FOut.seenItemsIn == out) WaitForItem();
  return FPool.items[out % FPool.itemCount];
}

const TAheadItem* TDecodeAhead::Peek() {
  const std::uint64_t out = FOut.items.load(std::memory_order_relaxed);
  if (FOut.seenItemsIn == out) FOut.seenItemsIn = FIn.items.load(std::memory_order_acquire);
  return FOut.seenItemsIn == out ? nullptr : &FPool.items[out % FPool.itemCount];
}

TAheadItem& TDecodeAhead::FrontInflated() {
  TAheadItem& item = Front();
  std::uint8_t state = TAheadItem::Raw;
  if (item.State.compare_exchange_strong(state, TAheadItem::Claimed)) {
    item.Inflate(FPool.callerInflater);
    item.State.store(TAheadItem::Ready, std::memory_order_relaxed);
    return item;
  }
  // The reading thread is at it; meanwhile a later block nobody has taken is inflated here.
  std::uint64_t later = FOut.items.load(std::memory_order_relaxed) + 1;
  for (int idle = 0; item.State.load(std::memory_order_acquire) != TAheadItem::Ready;)
    if (!InflateLater(later) && ++idle > 64) std::this_thread::yield();
  return item;
}

bool TDecodeAhead::InflateLater(std::uint64_t& next) {
  const std::uint64_t published = FIn.items.load(std::memory_order_acquire);
  for (; next < published; ++next) {
    TAheadItem& item = FPool.items[next % FPool.itemCount];
    std::uint8_t state = TAheadItem::Raw;
    if (item.State.load(std::memory_order_relaxed) != TAheadItem::Raw ||
        !item.State.compare_exchange_strong(state, TAheadItem::Claimed))
      continue;
    item.Inflate(FPool.callerInflater);
    item.State.store(TAheadItem::Ready);
    ++next;
    return true;
  }
  return false;
}

void TDecodeAhead::WaitForItem() {
  const std::uint64_t out = FOut.items.load(std::memory_order_relaxed);
  FOut.seenItemsIn = FIn.items.load(std::memory_order_acquire);
  while (FOut.seenItemsIn == out) {
    std::unique_lock lock(FMutex);
    FCallerSleeping.store(true);
    FOut.seenItemsIn = FIn.items.load();
    if (FOut.seenItemsIn != out) {
      FCallerSleeping.store(false);
      return;
    }
    if (FReaderSleeping.load()) {
      FReaderSleeping.store(false);
      FReaderRung = true;
      FReaderWake.notify_one();
    }
    FCallerWake.wait(lock, [this] { return FCallerRung; });
    FCallerRung = false;
    FOut.seenItemsIn = FIn.items.load(std::memory_order_acquire);
  }
}

void TDecodeAhead::Pop() {
  const std::uint64_t out = FOut.items.load(std::memory_order_relaxed);
  TAheadItem& item = FPool.items[out % FPool.itemCount];
  // A block passed over still raw is claimed, so that nobody inflates it for nothing.
  std::uint8_t raw = TAheadItem::Raw;
  item.State.compare_exchange_strong(raw, TAheadItem::Claimed);
  bool buffer = item.Buffer != nullptr;  // the slot is the reading thread's once given back
  FOut.items.store(out + 1);
  if (buffer) FOut.buffers.store(FOut.buffers.load(std::memory_order_relaxed) + 1);
  if (FReaderSleeping.load() && FreeEnough(out + 1)) Ring(FReaderSleeping, FReaderRung, FReaderWake);
}

bool TDecodeAhead::FreeEnough(std::uint64_t out) const {
  return FPool.itemCount - (FIn.items.load() - out) >= FPool.itemCount / 4 &&
         FPool.bufferCount - (FIn.buffers.load() - FOut.buffers.load(std::memory_order_relaxed)) >=
             FPool.bufferCount / 4;
}

}  // namespace arv
