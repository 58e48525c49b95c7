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

TDecodeAhead::TDecodeAhead(TStream& source, TStart start, TAheadPool& pool) : source_(source), pool_(pool) {
  std::fill_n(pool_.publishedRaw.get(), pool_.itemCount, false);
  thread_ = std::thread([this, start] { Run(start); });
}

TDecodeAhead::~TDecodeAhead() {
  stop_.store(true);
  {
    std::lock_guard lock(mutex_);
    readerRung_ = true;
    readerWake_.notify_one();
  }
  thread_.join();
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
  while (!stop_.load() && InflateOldest()) {
  }
}

void TDecodeAhead::Read(TStart start) {
  using TKind = TAheadItem::TKind;
  TStream& s = source_;
  bool atSection = start == TStart::Section;
  for (;;) {
    TAheadItem* item;
    if (!atSection) {
      std::int32_t length = ReadLengthWord(s);
      if (!(item = Slot(false))) return;
      if (length > kLongestNameAhead) {
        item->Kind = TKind::Handover;
        item->At = s.Position() - 4;
        Publish(true);
        return;
      }
      item->Kind = TKind::Entry;
      item->Name.resize(static_cast<std::size_t>(length));
      if (length > 0) s.ReadBuffer(item->Name.data(), item->Name.size());
      item->EntryType = length == 0 ? TEntryType::End : EntryTypeOf(item->Name);
      bool last = item->EntryType != TEntryType::File;
      Publish(last);
      if (last) return;
      std::int32_t stamp = s.ReadInt32();
      if (!(item = Slot(false))) return;
      item->Kind = TKind::Stamp;
      item->Value = stamp;
      Publish(false);
    }
    atSection = false;
    CheckMagic(s);
    std::uint64_t section = ++in_.section;
    if (!(item = Slot(false))) return;
    item->Kind = TKind::Magic;
    Publish(false);

    TBlock block;
    do {
      block = ReadBlockWord(s);
      bool data = block.Type == TBlockType::Data;
      if (!(item = Slot(data))) return;
      item->Kind = TKind::Block;
      item->Section = section;
      if (block.Type == TBlockType::Oversized) s.Seek(block.Payload, TSeekOrigin::Current);
      if (data) {
        TAheadBuffer* buffer = &pool_.buffers[in_.buffers.load(std::memory_order_relaxed) % pool_.bufferCount];
        auto size = static_cast<std::size_t>(block.Payload);
        bool read = false;
        try {
          read = buffer->payload.ReadUpTo(s, size) == size;
        } catch (const EBackupError&) {
        }
        if (!read) {
          // A payload the caller may pass over without reading it: whether
          // this is a failure is the caller's to find out.
          item->Kind = TKind::Handover;
          item->At = block.Offset - 4;
          Publish(true);
          return;
        }
        item->Buffer = buffer;
        block.Data = buffer->payload.Data();
        block.Size = size;
        if (block.Compressed) item->State.store(TAheadItem::Raw, std::memory_order_relaxed);
      }
      item->Block = block;
      Publish(false);
    } while (block.Type != TBlockType::End);
  }
}

TAheadItem* TDecodeAhead::Slot(bool buffer) {
  const std::uint64_t items = in_.items.load(std::memory_order_relaxed);
  const std::uint64_t buffers = in_.buffers.load(std::memory_order_relaxed);
  auto room = [&] {
    return items - in_.seenItemsOut < pool_.itemCount &&
           (!buffer || buffers - in_.seenBuffersOut < pool_.bufferCount);
  };
  auto look = [&] {
    in_.seenItemsOut = out_.items.load();
    in_.seenBuffersOut = out_.buffers.load();
  };
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return nullptr;
    if (!room()) look();
    bool hasRoom = room();
    if ((in_.rawAhead >= kRawAhead || !hasRoom) && InflateOldest()) continue;
    if (hasRoom) break;
    std::unique_lock lock(mutex_);
    readerSleeping_.store(true);
    look();
    if (room() || stop_.load()) {
      readerSleeping_.store(false);
      continue;
    }
    // The caller may be asleep waiting for a batch; the whole pool is ready.
    if (callerSleeping_.load()) {
      callerSleeping_.store(false);
      callerRung_ = true;
      callerWake_.notify_one();
    }
    readerWake_.wait(lock, [this] { return readerRung_; });
    readerRung_ = false;
  }
  // The slot's last item must be behind the search for raw blocks before it is used again.
  while (in_.inflateNext + pool_.itemCount <= items) PassItem();
  TAheadItem* item = &pool_.items[items % pool_.itemCount];
  item->Buffer = nullptr;
  item->State.store(TAheadItem::Ready, std::memory_order_relaxed);
  item->Failure = nullptr;
  return item;
}

void TDecodeAhead::Publish(bool last) {
  const std::uint64_t items = in_.items.load(std::memory_order_relaxed);
  TAheadItem& item = pool_.items[items % pool_.itemCount];
  bool raw = item.State.load(std::memory_order_relaxed) == TAheadItem::Raw;
  pool_.publishedRaw[items % pool_.itemCount] = raw;
  in_.rawAhead += raw;
  if (item.Buffer) in_.buffers.store(in_.buffers.load(std::memory_order_relaxed) + 1);
  in_.items.store(items + 1);
  if (callerSleeping_.load() && (last || in_.rawAhead >= kRawAhead || ReadyEnough()))
    Ring(callerSleeping_, callerRung_, callerWake_);
}

bool TDecodeAhead::InflateOldest() {
  const std::uint64_t published = in_.items.load(std::memory_order_relaxed);
  // Acquire: Slot trusts this count to hand out a slot again, so the caller's
  // last look at the items it gave back must come before.
  in_.seenItemsOut = out_.items.load(std::memory_order_acquire);
  while (in_.inflateNext < in_.seenItemsOut) PassItem();  // taken already: inflated, or passed over
  while (in_.inflateNext < published) {
    TAheadItem& item = pool_.items[in_.inflateNext % pool_.itemCount];
    bool raw = pool_.publishedRaw[in_.inflateNext % pool_.itemCount];
    PassItem();
    if (!raw || item.Section == passOver_.load(std::memory_order_relaxed)) continue;
    std::uint8_t expected = TAheadItem::Raw;
    if (!item.State.compare_exchange_strong(expected, TAheadItem::Claimed)) continue;  // the caller's
    item.Inflate(pool_.readerInflater);
    item.State.store(TAheadItem::Ready);
    return true;
  }
  return false;
}

void TDecodeAhead::PassItem() {
  bool& raw = pool_.publishedRaw[in_.inflateNext++ % pool_.itemCount];
  if (raw) --in_.rawAhead;
  raw = false;
}

bool TDecodeAhead::ReadyEnough() const {
  return in_.items.load(std::memory_order_relaxed) - out_.items.load() >= pool_.itemCount / 4 ||
         in_.buffers.load(std::memory_order_relaxed) - out_.buffers.load() >= pool_.bufferCount / 4;
}

void TDecodeAhead::Ring(std::atomic<bool>& sleeping, bool& rung, std::condition_variable& wake) {
  std::lock_guard lock(mutex_);
  if (!sleeping.load()) return;
  sleeping.store(false);
  rung = true;
  wake.notify_one();
}

TAheadItem& TDecodeAhead::Front() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  if (out_.seenItemsIn == out) WaitForItem();
  return pool_.items[out % pool_.itemCount];
}

const TAheadItem* TDecodeAhead::Peek() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  if (out_.seenItemsIn == out) out_.seenItemsIn = in_.items.load(std::memory_order_acquire);
  return out_.seenItemsIn == out ? nullptr : &pool_.items[out % pool_.itemCount];
}

TAheadItem& TDecodeAhead::FrontInflated() {
  TAheadItem& item = Front();
  std::uint8_t state = TAheadItem::Raw;
  if (item.State.compare_exchange_strong(state, TAheadItem::Claimed)) {
    item.Inflate(pool_.callerInflater);
    item.State.store(TAheadItem::Ready, std::memory_order_relaxed);
    return item;
  }
  // The reading thread is at it; meanwhile a later block nobody has taken is inflated here.
  std::uint64_t later = out_.items.load(std::memory_order_relaxed) + 1;
  for (int idle = 0; item.State.load(std::memory_order_acquire) != TAheadItem::Ready;)
    if (!InflateLater(later) && ++idle > 64) std::this_thread::yield();
  return item;
}

bool TDecodeAhead::InflateLater(std::uint64_t& next) {
  const std::uint64_t published = in_.items.load(std::memory_order_acquire);
  for (; next < published; ++next) {
    TAheadItem& item = pool_.items[next % pool_.itemCount];
    std::uint8_t state = TAheadItem::Raw;
    if (item.State.load(std::memory_order_relaxed) != TAheadItem::Raw ||
        !item.State.compare_exchange_strong(state, TAheadItem::Claimed))
      continue;
    item.Inflate(pool_.callerInflater);
    item.State.store(TAheadItem::Ready);
    ++next;
    return true;
  }
  return false;
}

void TDecodeAhead::WaitForItem() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  out_.seenItemsIn = in_.items.load(std::memory_order_acquire);
  while (out_.seenItemsIn == out) {
    std::unique_lock lock(mutex_);
    callerSleeping_.store(true);
    out_.seenItemsIn = in_.items.load();
    if (out_.seenItemsIn != out) {
      callerSleeping_.store(false);
      return;
    }
    if (readerSleeping_.load()) {
      readerSleeping_.store(false);
      readerRung_ = true;
      readerWake_.notify_one();
    }
    callerWake_.wait(lock, [this] { return callerRung_; });
    callerRung_ = false;
    out_.seenItemsIn = in_.items.load(std::memory_order_acquire);
  }
}

void TDecodeAhead::Pop() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  TAheadItem& item = pool_.items[out % pool_.itemCount];
  // A block passed over still raw is claimed, so that nobody inflates it for nothing.
  std::uint8_t raw = TAheadItem::Raw;
  item.State.compare_exchange_strong(raw, TAheadItem::Claimed);
  bool buffer = item.Buffer != nullptr;  // the slot is the reading thread's once given back
  out_.items.store(out + 1);
  if (buffer) out_.buffers.store(out_.buffers.load(std::memory_order_relaxed) + 1);
  if (readerSleeping_.load() && FreeEnough(out + 1)) Ring(readerSleeping_, readerRung_, readerWake_);
}

bool TDecodeAhead::FreeEnough(std::uint64_t out) const {
  return pool_.itemCount - (in_.items.load() - out) >= pool_.itemCount / 4 &&
         pool_.bufferCount - (in_.buffers.load() - out_.buffers.load(std::memory_order_relaxed)) >=
             pool_.bufferCount / 4;
}

}  // namespace arv
