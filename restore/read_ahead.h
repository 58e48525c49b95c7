// Reading an archive ahead of the thread that restores it. A second thread
// reads the coming entries and blocks and inflates the blocks into a pool of
// fixed size, while the restoring thread writes files and raises its events.
// The archive cursor hands out what this thread found exactly as it would
// have read it itself; see TArchiveCursor::SetDecodeAhead.
//
// The reading thread never decides anything that depends on the caller: it
// stops, and hands the stream back, at every point where the caller's choice
// or a rare case could change what is read next (a continuation marker, the
// end word, a name too long to hold ahead, a payload it could not read, a
// failure).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "archive_cursor.h"
#include "block_inflater.h"
#include "base/format.h"
#include "base/stream.h"

namespace arv {

// One thing the reading thread met, in archive order.
struct TAheadItem {
  enum class TKind {
    Entry,     // EntryType and Name; a marker or the end word is the thread's last item
    Stamp,     // Value
    Magic,     // a data section's magic, found right
    Block,     // Block, of data section number Section
    Handover,  // the thread stopped before the item that begins at At; the caller reads on from there
    Failure,   // what reading raised; the thread's last item
  };
  TKind Kind = TKind::Entry;
  TEntryType EntryType = TEntryType::End;
  std::string Name;  // its capacity stays with the slot, so names cost no allocation once warm
  std::int32_t Value = 0;
  TBlock Block;
  bool Inflated = false;   // a compressed block's Data is inflated; otherwise Data is its payload as stored
  bool HasBuffer = false;  // Block.Data lies in a pool buffer that is given back when the item is
  std::uint64_t Section = 0;
  std::int64_t At = 0;
  std::exception_ptr Failure;
};

// The fixed memory of decoding ahead, made once per cursor and used again
// for every volume: item slots and block buffers, handed round in order.
struct TAheadPool {
  static constexpr std::size_t kItems = 256;
  static constexpr std::size_t kBuffers = 32;
  struct TBuffer {
    unsigned char payload[format::kMaxBlock];
    unsigned char inflated[format::kMaxBlock];
  };
  TAheadItem items[kItems];
  std::unique_ptr<TBuffer[]> buffers{new TBuffer[kBuffers]};  // left uninitialised: pages are touched when used
  TBlockInflater inflater;  // the reading thread's
};

class TReadAhead {
 public:
  enum class TStart {
    Entries,  // the stream stands at an entry's length word
    Section,  // the stream stands at a data section's magic (a continuation volume's start)
  };

  // Starts the reading thread on source, which it alone uses until the
  // thread has ended: after its last item has been taken, or on destruction.
  TReadAhead(TStream& source, TStart start, TAheadPool& pool);
  // Stops the thread wherever it is and waits for it; what it read and did
  // not hand out is dropped.
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The next item, waiting until the thread has it. Stays valid until Pop.
  TAheadItem& Front();
  void Pop();

  // The caller passes over the blocks of section: the thread need not inflate them.
  void PassingOver(std::uint64_t section) { passOver_.store(section, std::memory_order_relaxed); }

 private:
  void Run(TStart start);
  void Read(TStart start);
  // The next free slot (with a block buffer when buffer is set), waiting for
  // room; null when the thread is to stop.
  TAheadItem* Slot(bool buffer);
  void Publish(bool last);
  void WaitForItem();
  bool ReadyEnough(std::uint64_t in) const;
  bool FreeEnough(std::uint64_t out) const;
  void WakeReader();
  void WakeCaller();

  TStream& source_;
  TAheadPool& pool_;
  std::atomic<std::uint64_t> passOver_{0};
  std::atomic<bool> stop_{false};

  // Counters only grow; an item's slot is its number modulo the pool's size.
  // Each side keeps its own counters on a cache line of their own and looks
  // at the other side's only when it seems to run out.
  struct alignas(64) TReaderSide {
    std::atomic<std::uint64_t> items{0}, buffers{0};  // published
    std::uint64_t seenItemsOut = 0, seenBuffersOut = 0;
    std::uint64_t section = 0;
  } in_;
  struct alignas(64) TCallerSide {
    std::atomic<std::uint64_t> items{0}, buffers{0};  // given back
    std::uint64_t seenItemsIn = 0;
  } out_;

  // Sleeping and waking. Each side sleeps only when it cannot go on, and is
  // woken only once a quarter of the pool is ready for it (or the other side
  // is about to sleep, or the thread ends): waking the other thread for every
  // block would cost more than decoding ahead gains.
  std::mutex mutex_;
  std::condition_variable readerWake_, callerWake_;
  std::atomic<bool> readerSleeping_{false}, callerSleeping_{false};
  bool readerRung_ = false, callerRung_ = false;  // under mutex_

  std::thread thread_;  // last: started once everything above is ready
};

}  // namespace arv
