/*
 * Decodes an archive on its own thread and passes the results to the restoring thread through two
 * rings, item slots and block buffers. The reader claims a slot, fills it and publishes it; the
 * caller looks at the oldest item with Front and gives it back with Pop, strictly in that order.
 * Growing counters say who owns a slot, so the mutex is needed only for sleeping and waking. After
 * a last item (marker, end word, handover or failure) the reader ends, and a further Front would
 * wait forever.
 */
#include "read_ahead.h"

#include "base/errors.h"
#include "block_decoder.h"

namespace arv {

namespace {
// Longer names are read by the caller's thread: a damaged length word must
// not make the reading thread hold a name the caller may never ask for.
constexpr std::int32_t kLongestNameAhead = 4096;
}  // namespace

TReadAhead::TReadAhead(TStream& source, TStart start, TAheadPool& pool) : source_(source), pool_(pool) {
  thread_ = std::thread([this, start] { Run(start); });
}

TReadAhead::~TReadAhead() {
  stop_.store(true);
  {
    // The ring is set under the mutex, so a reader between its check of stop_ and its wait still
    // finds it and does not sleep through the join.
    std::lock_guard lock(mutex_);
    readerRung_ = true;
    readerWake_.notify_one();
  }
  thread_.join();
}

void TReadAhead::Run(TStart start) {
  try {
    Read(start);
  } catch (...) {
    // An item claimed but unpublished when the exception came is claimed again here, since the
    // counter has not moved; the failure thus follows the last complete item.
    if (TAheadItem* item = Slot(false)) {
      item->Kind = TAheadItem::TKind::Failure;
      item->Failure = std::current_exception();
      Publish(true);
    }
  }
}

void TReadAhead::Read(TStart start) {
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
        // The length word is already consumed, so the handover points 4 bytes back to its start.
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
    // Numbering starts at 1, so the initial 0 in passOver_ matches no section.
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
        // The buffer counter moves only in Publish, so this is the buffer Slot found free: with 33
        // published, 33 % 32 gives buffer 1.
        TAheadPool::TBuffer& buffer = pool_.buffers[in_.buffers.load(std::memory_order_relaxed) % TAheadPool::kBuffers];
        auto size = static_cast<std::size_t>(block.Payload);
        bool read = false;
        try {
          read = s.Read(buffer.payload, size) == size;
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
        // Set only after a full read: a handover leaves it false, and Publish then counts no
        // buffer for it.
        item->HasBuffer = true;
        block.Data = buffer.payload;
        block.Size = size;
        // A pass-over noticed late costs only needless inflating; Inflated tells the caller which
        // form Data has.
        if (block.Compressed && passOver_.load(std::memory_order_relaxed) != section) {
          bool ok = true;
          block.Size = pool_.inflater.Inflate(buffer.payload, size, buffer.inflated, ok);
          block.Data = buffer.inflated;
          block.Damaged = !ok;
          item->Inflated = true;
        }
      }
      item->Block = block;
      Publish(false);
    } while (block.Type != TBlockType::End);
  }
}

TAheadItem* TReadAhead::Slot(bool buffer) {
  const std::uint64_t items = in_.items.load(std::memory_order_relaxed);
  const std::uint64_t buffers = in_.buffers.load(std::memory_order_relaxed);
  auto room = [&] {
    // The seen counters may be stale, but that can only understate the room, as the caller's
    // counters never fall.
    return items - in_.seenItemsOut < TAheadPool::kItems &&
           (!buffer || buffers - in_.seenBuffersOut < TAheadPool::kBuffers);
  };
  auto look = [&] {
    in_.seenItemsOut = out_.items.load();
    in_.seenBuffersOut = out_.buffers.load();
  };
  while (!room()) {
    if (stop_.load()) return nullptr;
    look();
    if (room()) break;
    std::unique_lock lock(mutex_);
    readerSleeping_.store(true);
    // Looked at again after raising the flag: Pop stores its counter before reading the flag, so
    // one of the two sides must notice the other.
    look();
    if (room() || stop_.load()) {
      readerSleeping_.store(false);
      break;
    }
    // The caller may be asleep waiting for a quarter of the pool; all of it is ready.
    if (callerSleeping_.load()) {
      callerSleeping_.store(false);
      callerRung_ = true;
      callerWake_.notify_one();
    }
    readerWake_.wait(lock, [this] { return readerRung_; });
    readerRung_ = false;
  }
  if (stop_.load(std::memory_order_relaxed)) return nullptr;
  TAheadItem* item = &pool_.items[items % TAheadPool::kItems];
  item->HasBuffer = false;
  item->Inflated = false;
  item->Failure = nullptr;
  return item;
}

void TReadAhead::Publish(bool last) {
  const std::uint64_t items = in_.items.load(std::memory_order_relaxed);
  if (pool_.items[items % TAheadPool::kItems].HasBuffer)
    in_.buffers.store(in_.buffers.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  in_.items.store(items + 1);
  // A last item wakes the caller below the quarter too, because nothing will follow to reach it.
  if (callerSleeping_.load() && (last || ReadyEnough(items + 1))) WakeCaller();
}

bool TReadAhead::ReadyEnough(std::uint64_t in) const {
  // Either 64 items or 8 buffers will do, so a few large blocks wake the caller as well as many
  // small items.
  return in - out_.items.load() >= TAheadPool::kItems / 4 ||
         in_.buffers.load(std::memory_order_relaxed) - out_.buffers.load() >= TAheadPool::kBuffers / 4;
}

void TReadAhead::WakeCaller() {
  std::lock_guard lock(mutex_);
  // The caller may have stopped sleeping before the lock was taken; a ring left over would end its
  // next wait at once.
  if (!callerSleeping_.load()) return;
  callerSleeping_.store(false);
  callerRung_ = true;
  callerWake_.notify_one();
}

TAheadItem& TReadAhead::Front() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  if (out_.seenItemsIn == out) WaitForItem();
  return pool_.items[out % TAheadPool::kItems];
}

void TReadAhead::WaitForItem() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  // Acquire pairs with the store in Publish, making the slot's contents visible along with the
  // count.
  out_.seenItemsIn = in_.items.load(std::memory_order_acquire);
  while (out_.seenItemsIn == out) {
    std::unique_lock lock(mutex_);
    callerSleeping_.store(true);
    out_.seenItemsIn = in_.items.load();
    if (out_.seenItemsIn != out) {
      callerSleeping_.store(false);
      return;
    }
    // Each side raises its flag under the mutex, so the second to sleep sees the first and rings
    // it; both can't wait for the other's quarter.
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

void TReadAhead::Pop() {
  const std::uint64_t out = out_.items.load(std::memory_order_relaxed);
  // HasBuffer is read before the item counter moves, since from then on the reader may refill the
  // slot.
  if (pool_.items[out % TAheadPool::kItems].HasBuffer)
    out_.buffers.store(out_.buffers.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  out_.items.store(out + 1);
  if (readerSleeping_.load() && FreeEnough(out + 1)) WakeReader();
}

bool TReadAhead::FreeEnough(std::uint64_t out) const {
  // Unlike ReadyEnough this wants both, 64 free slots and 8 free buffers, so the woken reader
  // can't stall at once on the scarcer one.
  return TAheadPool::kItems - (in_.items.load() - out) >= TAheadPool::kItems / 4 &&
         TAheadPool::kBuffers - (in_.buffers.load() - out_.buffers.load(std::memory_order_relaxed)) >=
             TAheadPool::kBuffers / 4;
}

void TReadAhead::WakeReader() {
  std::lock_guard lock(mutex_);
  if (!readerSleeping_.load()) return;
  readerSleeping_.store(false);
  readerRung_ = true;
  readerWake_.notify_one();
}

}  // namespace arv
