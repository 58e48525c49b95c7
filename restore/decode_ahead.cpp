#include "decode_ahead.h"

#include <algorithm>

#include "base/errors.h"
#include "base/platform.h"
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

void TAheadItem::Work(TBlockInflater& inflater, bool make) {
  if (std::exchange(NeedsInflate, false)) Inflate(inflater);
  if (!std::exchange(NeedsMake, false)) return;
  if (!make || Block.Damaged || !Prepared->Make(Block)) Prepared.reset();
}

void TAheadItem::Inflate(TBlockInflater& inflater) {
  bool ok = true;
  Block.Size = Buffer->Inflated.InflateFrom(inflater, Buffer->Payload, static_cast<std::size_t>(Block.Payload), ok);
  Block.Data = Buffer->Inflated.Data();
  Block.Damaged = !ok;
}

std::size_t TAheadPool::DefaultHelpers() {
  return platform::UsableCores() > 2 ? 1 : 0;
}

TDecodeAhead::TDecodeAhead(TStream& source, TStart start, TAheadPool& pool, const TPrepare* prepare)
    : FSource(source), FPool(pool), FPrepare(prepare && *prepare ? prepare : nullptr) {
  std::fill_n(FPool.PublishedRaw.get(), FPool.ItemCount, false);
  FThread = std::thread([this, start] { Run(start); });
  // Helpers only ever save time: where the system gives no more threads (or
  // memory for them), the two inflate everything as they do without.
  try {
    for (std::size_t i = 0; i < FPool.HelperCount; ++i)
      FHelpers.emplace_back([this, &inflater = FPool.HelperInflaters[i]] { Help(inflater); });
  } catch (const std::exception&) {
  }
}

TDecodeAhead::~TDecodeAhead() {
  FStop.store(true);
  {
    std::lock_guard lock(FMutex);
    FReaderRung = true;
    FReaderWake.notify_one();
  }
  {
    std::lock_guard lock(FHelpMutex);
    FHelperWake.notify_all();
  }
  FThread.join();
  for (auto& helper : FHelpers) helper.join();
}

void TDecodeAhead::Help(TBlockInflater& inflater) {
  std::uint64_t next = 0;
  while (!FStop.load(std::memory_order_relaxed)) {
    const std::uint64_t seen = FRawPublished.load();
    // Acquire: the items published so far are whole, with their payloads.
    const std::uint64_t published = FIn.Items.load(std::memory_order_acquire);
    next = std::max(next, FOut.Items.load(std::memory_order_relaxed));
    bool worked = false;
    for (; next < published && !worked; ++next) {
      TAheadItem& item = FPool.Items[next % FPool.ItemCount];
      if (!item.Claim(next)) continue;
      if (item.Section == FPassOver.load(std::memory_order_relaxed)) {
        item.SetState(next, TAheadItem::Raw);  // nobody need inflate it; the caller gives it back as it is
        continue;
      }
      item.WorkClaimed(next, inflater);
      worked = true;
    }
    if (worked) continue;
    std::unique_lock lock(FHelpMutex);
    FHelpersSleeping.fetch_add(1);
    FHelperWake.wait(lock, [&] { return FStop.load() || FRawPublished.load() != seen; });
    FHelpersSleeping.fetch_sub(1);
  }
}

void TDecodeAhead::WakeHelper() {
  FRawPublished.fetch_add(1);
  if (FHelpersSleeping.load() == 0) return;
  std::lock_guard lock(FHelpMutex);
  FHelperWake.notify_one();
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
        FIn.Stamp = stamp;
        FIn.File = FPool.FilesMet++;
        FIn.FileSection = true;
        Publish(false);
        order.ReadStamp();
        break;
      }
      case TRecord::Section:
        CheckMagic(FSource);
        ++FIn.Section;
        // Only a file entry's own section; one that continues a cut file is appended to it.
        FIn.FirstBlock = std::exchange(FIn.FileSection, false);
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
  if (FPrepare) FIn.Name.assign(item->Name);
  order.Read(item->EntryType);
  Publish(order.Next() == TRecord::Nothing);
  return true;
}

bool TDecodeAhead::ReadBlock(TRecordOrder& order) {
  TBlock block = FIn.Next ? *FIn.Next : ReadBlockWord(FSource);
  FIn.Next.reset();
  bool data = block.Type == TBlockType::Data;
  bool first = std::exchange(FIn.FirstBlock, false);
  TAheadItem* item = Slot(data);
  if (!item) return false;
  item->Kind = TAheadItem::TKind::Block;
  item->Section = FIn.Section;
  if (block.Type == TBlockType::Oversized) FSource.Seek(block.Payload, TSeekOrigin::Current);
  if (data) {
    TAheadBuffer* buffer = &FPool.Buffers[FIn.Buffers.load(std::memory_order_relaxed) % FPool.BufferCount];
    auto size = static_cast<std::size_t>(block.Payload);
    bool read = false;
    try {
      read = buffer->Payload.ReadUpTo(FSource, size) == size;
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
    block.Data = buffer->Payload.Data();
    block.Size = size;
    item->NeedsInflate = block.Compressed;
  }
  item->Block = block;
  std::exception_ptr failed = data && first && FPrepare ? PrepareOne(*item) : nullptr;
  if (item->NeedsInflate || item->NeedsMake)
    item->SetState(FIn.Items.load(std::memory_order_relaxed), TAheadItem::Raw, std::memory_order_relaxed);
  Publish(false);
  order.Read(block.Type);
  // The block word after it could not be read: that fails where it always did, after the block.
  if (failed) std::rethrow_exception(failed);
  return true;
}

std::exception_ptr TDecodeAhead::PrepareOne(TAheadItem& item) {
  try {
    FIn.Next = ReadBlockWord(FSource);
  } catch (...) {
    return std::current_exception();
  }
  if (FIn.Next->Type != TBlockType::End) return nullptr;
  try {
    item.Prepared = (*FPrepare)(FIn.Name, FIn.File, FIn.Stamp);
  } catch (...) {
    // Nothing prepared: the caller does it all, and meets whatever this met itself.
  }
  item.NeedsMake = item.Prepared != nullptr;
  return nullptr;
}

TAheadItem* TDecodeAhead::Slot(bool buffer) {
  const std::uint64_t items = FIn.Items.load(std::memory_order_relaxed);
  const std::uint64_t buffers = FIn.Buffers.load(std::memory_order_relaxed);
  auto room = [&] {
    return items - FIn.SeenItemsOut < FPool.ItemCount &&
           (!buffer || buffers - FIn.SeenBuffersOut < FPool.BufferCount);
  };
  auto look = [&] {
    FIn.SeenItemsOut = FOut.Items.load();
    FIn.SeenBuffersOut = FOut.Buffers.load();
  };
  for (;;) {
    if (FStop.load(std::memory_order_relaxed)) return nullptr;
    if (!room()) look();
    bool hasRoom = room();
    if ((FIn.RawAhead >= kRawAhead || !hasRoom) && InflateOldest()) continue;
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
  while (FIn.InflateNext + FPool.ItemCount <= items) PassItem();
  TAheadItem* item = &FPool.Items[items % FPool.ItemCount];
  item->Buffer = nullptr;
  item->SetState(items, TAheadItem::Ready, std::memory_order_relaxed);
  item->Failure = nullptr;
  item->Prepared.reset();  // one the caller did not take
  item->NeedsInflate = item->NeedsMake = false;
  return item;
}

void TDecodeAhead::Publish(bool last) {
  const std::uint64_t items = FIn.Items.load(std::memory_order_relaxed);
  TAheadItem& item = FPool.Items[items % FPool.ItemCount];
  bool raw = item.State(std::memory_order_relaxed) == TAheadItem::Raw;
  FPool.PublishedRaw[items % FPool.ItemCount] = raw;
  FIn.RawAhead += raw;
  if (item.Buffer) FIn.Buffers.store(FIn.Buffers.load(std::memory_order_relaxed) + 1);
  FIn.Items.store(items + 1);
  // A single raw block is soon inflated by the reading or the restoring
  // thread; a helper is woken once they leave more.
  if (raw && FPool.HelperCount && FIn.RawAhead >= 2) WakeHelper();
  if (FCallerSleeping.load() && (last || FIn.RawAhead >= kRawAhead || ReadyEnough()))
    Ring(FCallerSleeping, FCallerRung, FCallerWake);
}

bool TDecodeAhead::InflateOldest() {
  const std::uint64_t published = FIn.Items.load(std::memory_order_relaxed);
  // Acquire: Slot trusts this count to hand out a slot again, so the caller's
  // last look at the items it gave back must come before.
  FIn.SeenItemsOut = FOut.Items.load(std::memory_order_acquire);
  while (FIn.InflateNext < FIn.SeenItemsOut) PassItem();  // taken already: inflated, or passed over
  while (FIn.InflateNext < published) {
    const std::uint64_t number = FIn.InflateNext;
    TAheadItem& item = FPool.Items[number % FPool.ItemCount];
    bool raw = FPool.PublishedRaw[number % FPool.ItemCount];
    PassItem();
    if (!raw || item.Section == FPassOver.load(std::memory_order_relaxed)) continue;
    if (!item.Claim(number)) continue;  // another thread's
    item.WorkClaimed(number, FPool.ReaderInflater);
    return true;
  }
  return false;
}

void TDecodeAhead::PassItem() {
  bool& raw = FPool.PublishedRaw[FIn.InflateNext++ % FPool.ItemCount];
  if (raw) --FIn.RawAhead;
  raw = false;
}

bool TDecodeAhead::ReadyEnough() const {
  return FIn.Items.load(std::memory_order_relaxed) - FOut.Items.load() >= FPool.ItemCount / 4 ||
         FIn.Buffers.load(std::memory_order_relaxed) - FOut.Buffers.load() >= FPool.BufferCount / 4;
}

void TDecodeAhead::Ring(std::atomic<bool>& sleeping, bool& rung, std::condition_variable& wake) {
  std::lock_guard lock(FMutex);
  if (!sleeping.load()) return;
  sleeping.store(false);
  rung = true;
  wake.notify_one();
}

TAheadItem& TDecodeAhead::Front() {
  const std::uint64_t out = FOut.Items.load(std::memory_order_relaxed);
  if (FOut.SeenItemsIn == out) WaitForItem();
  return FPool.Items[out % FPool.ItemCount];
}

const TAheadItem* TDecodeAhead::Peek() {
  const std::uint64_t out = FOut.Items.load(std::memory_order_relaxed);
  if (FOut.SeenItemsIn == out) FOut.SeenItemsIn = FIn.Items.load(std::memory_order_acquire);
  return FOut.SeenItemsIn == out ? nullptr : &FPool.Items[out % FPool.ItemCount];
}

TAheadItem& TDecodeAhead::Second() {
  const std::uint64_t out = FOut.Items.load(std::memory_order_relaxed);
  if (FOut.SeenItemsIn <= out + 1) WaitForItem(1);
  TAheadItem& item = FPool.Items[(out + 1) % FPool.ItemCount];
  if (item.Claim(out + 1))
    item.WorkClaimed(out + 1, FPool.CallerInflater);
  else
    WaitForWork(item, out + 1);
  return item;
}

TAheadItem& TDecodeAhead::FrontInflated() {
  TAheadItem& item = Front();
  const std::uint64_t out = FOut.Items.load(std::memory_order_relaxed);
  // Past taking what was prepared: a file made now would go unused.
  if (item.Claim(out)) {
    item.WorkClaimed(out, FPool.CallerInflater, false);
    return item;
  }
  WaitForWork(item, out);
  return item;
}

void TDecodeAhead::WaitForWork(TAheadItem& item, std::uint64_t number) {
  // Another thread is at it; meanwhile a later block nobody has taken is worked here.
  std::uint64_t later = number + 1;
  for (int idle = 0; item.State() != TAheadItem::Ready;)
    if (!InflateLater(later) && ++idle > 64) std::this_thread::yield();
}

bool TDecodeAhead::InflateLater(std::uint64_t& next) {
  const std::uint64_t published = FIn.Items.load(std::memory_order_acquire);
  for (; next < published; ++next) {
    TAheadItem& item = FPool.Items[next % FPool.ItemCount];
    if (!item.Claim(next)) continue;
    item.WorkClaimed(next, FPool.CallerInflater);
    ++next;
    return true;
  }
  return false;
}

void TDecodeAhead::WaitForItem(std::uint64_t ahead) {
  const std::uint64_t out = FOut.Items.load(std::memory_order_relaxed) + ahead;
  FOut.SeenItemsIn = FIn.Items.load(std::memory_order_acquire);
  while (FOut.SeenItemsIn <= out) {
    std::unique_lock lock(FMutex);
    FCallerSleeping.store(true);
    FOut.SeenItemsIn = FIn.Items.load();
    if (FOut.SeenItemsIn > out) {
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
    FOut.SeenItemsIn = FIn.Items.load(std::memory_order_acquire);
  }
}

void TDecodeAhead::Pop() {
  const std::uint64_t out = FOut.Items.load(std::memory_order_relaxed);
  TAheadItem& item = FPool.Items[out % FPool.ItemCount];
  // A block passed over still raw is claimed, so that nobody inflates it for
  // nothing; one another thread is inflating is waited for, so that its slot
  // and buffer are nobody's once given back.
  while (!item.Claim(out) && item.State() == TAheadItem::Claimed) std::this_thread::yield();
  bool buffer = item.Buffer != nullptr;  // the slot is the reading thread's once given back
  FOut.Items.store(out + 1);
  if (buffer) FOut.Buffers.store(FOut.Buffers.load(std::memory_order_relaxed) + 1);
  if (FReaderSleeping.load() && FreeEnough(out + 1)) Ring(FReaderSleeping, FReaderRung, FReaderWake);
}

bool TDecodeAhead::FreeEnough(std::uint64_t out) const {
  return FPool.ItemCount - (FIn.Items.load() - out) >= FPool.ItemCount / 4 &&
         FPool.BufferCount - (FIn.Buffers.load() - FOut.Buffers.load(std::memory_order_relaxed)) >=
             FPool.BufferCount / 4;
}

}  // namespace arv
