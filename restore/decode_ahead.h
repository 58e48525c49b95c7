// Reading an archive ahead of the thread that restores it. A second thread
// reads the coming entries and blocks into a pool of fixed size and inflates
// them, while the restoring thread writes files and raises its events. The
// archive cursor hands out what this thread found exactly as it would have
// read it itself; see TArchiveCursor::SetDecodeAhead.
//
// Inflating is shared: the reading thread publishes a compressed block as
// soon as it has read it and inflates the oldest blocks nobody has taken,
// and the restoring thread, when it reaches a block still left raw, inflates
// it itself instead of waiting. So whichever thread has time inflates, and
// the work splits itself between the two cores whether writing or inflating
// is the slower part of the archive at hand. Where the process may use more
// cores, helper threads take the published blocks nobody has taken too;
// they only ever do a block's work, and decide nothing.
//
// A block's work is inflating it and, for a file whose data is that one
// block, making what the caller's prepare planned of it on the reading
// thread (TPrepared::Make): so the making of small files, too, goes to
// whichever thread has time.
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive_cursor.h"
#include "archive_format.h"
#include "block_buffers.h"
#include "block_inflater.h"
#include "base/format.h"
#include "base/stream.h"

namespace arv {

struct TAheadBuffer {
  TBlockBuffer Payload;
  TBlockBuffer Inflated;
};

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
  // A block with work left (inflating, making) is Raw until a thread claims it to do it.
  enum TState : std::uint8_t { Ready, Raw, Claimed };

  TKind Kind = TKind::Entry;
  TEntryType EntryType = TEntryType::End;
  std::string Name;  // its capacity stays with the slot, so names cost no allocation once warm
  std::int32_t Value = 0;
  TBlock Block;                      // Data is the payload as stored until the block is inflated
  TAheadBuffer* Buffer = nullptr;    // a block's pool buffer, given back with the item
  // The state with the item's number in the ring (items counted from the
  // ring's start): a helper holding an old number never claims the newer
  // item the ring has put in the slot since.
  std::atomic<std::uint64_t> Word{Ready};
  std::uint64_t Section = 0;
  std::int64_t At = 0;
  std::exception_ptr Failure;
  std::unique_ptr<TPrepared> Prepared;  // a one-block file's, by the caller's prepare
  bool NeedsInflate = false;            // the payload is still as stored
  bool NeedsMake = false;               // Prepared is still to be made

  // Inflates the payload into the buffer; the block's Data, Size and Damaged follow.
  void Inflate(TBlockInflater& inflater);
  // The block's work: inflated, and Prepared made where make is set
  // (dropped where it is not, or the block is damaged, or nothing came of it).
  void Work(TBlockInflater& inflater, bool make);

  static std::uint64_t WordOf(std::uint64_t number, TState state) { return number << 2 | state; }
  TState State(std::memory_order order = std::memory_order_acquire) const {
    return static_cast<TState>(Word.load(order) & 3);
  }
  void SetState(std::uint64_t number, TState state, std::memory_order order = std::memory_order_release) {
    Word.store(WordOf(number, state), order);
  }
  // Raw to Claimed, only while the slot holds item number.
  bool Claim(std::uint64_t number) {
    std::uint64_t raw = WordOf(number, Raw);
    return Word.load(std::memory_order_relaxed) == raw && Word.compare_exchange_strong(raw, WordOf(number, Claimed));
  }
  // Worked by the thread that claimed it.
  void WorkClaimed(std::uint64_t number, TBlockInflater& inflater, bool make = true) {
    Work(inflater, make);
    SetState(number, Ready);
  }
};

// The fixed memory of decoding ahead, made once per cursor and used again
// for every volume: item slots and block buffers, handed round in order.
// The tests make pools of a few slots, where the ring wraps and fills at
// every step.
struct TAheadPool {
  static constexpr std::size_t kItems = 256;
  static constexpr std::size_t kBuffers = 64;
  // Helper threads beside the reading and the restoring thread: one where
  // the process may use a core more. On 15 cores one took the 256 MiB corpus from
  // 0.34 to 0.29 s; a second and a third made it slower again (0.33, 0.39 s).
  static std::size_t DefaultHelpers();
  explicit TAheadPool(std::size_t itemCount = kItems, std::size_t bufferCount = kBuffers,
                      std::size_t helperCount = DefaultHelpers())
      : ItemCount(itemCount), BufferCount(bufferCount), HelperCount(helperCount) {}
  const std::size_t ItemCount, BufferCount, HelperCount;
  std::unique_ptr<TBlockInflater[]> HelperInflaters{new TBlockInflater[HelperCount]};
  std::unique_ptr<TAheadItem[]> Items{new TAheadItem[ItemCount]};
  std::unique_ptr<bool[]> PublishedRaw{new bool[ItemCount]()};  // the reading thread's own note of which items it left raw
  std::unique_ptr<TAheadBuffer[]> Buffers{new TAheadBuffer[BufferCount]};  // pages are touched only when used
  TBlockInflater ReaderInflater, CallerInflater;
  std::uint64_t FilesMet = 0;  // file entries the reading threads met, in every volume
};

class TDecodeAhead {
 public:
  enum class TStart {
    Entries,  // the stream stands at an entry's length word
    Section,  // the stream stands at a data section's magic (a continuation volume's start)
  };

  // Starts the reading thread on source, which it alone uses until the
  // thread has ended: after its last item has been taken, or on destruction.
  // prepare, when set, is called for every file whose data is one block.
  TDecodeAhead(TStream& source, TStart start, TAheadPool& pool, const TPrepare* prepare = nullptr);
  // Stops the thread wherever it is and waits for it; what it read and did
  // not hand out is dropped.
  ~TDecodeAhead();
  TDecodeAhead(const TDecodeAhead&) = delete;
  TDecodeAhead& operator=(const TDecodeAhead&) = delete;

  // The next item, waiting until the thread has it. Stays valid until Pop.
  TAheadItem& Front();
  // The next item if the thread has it already, else null; never waits.
  const TAheadItem* Peek();
  // The item after the front, waiting until the thread has it, with its
  // work done. Only for a front that cannot be the thread's last item (a
  // section's magic).
  TAheadItem& Second();
  // The block at the front with its bytes inflated: by this thread when
  // nobody has started on it, else once the thread at it is done.
  TAheadItem& FrontInflated();
  void Pop();

  // The caller passes over the blocks of section: nobody need inflate them.
  void PassingOver(std::uint64_t section) { FPassOver.store(section, std::memory_order_relaxed); }

 private:
  void Run(TStart start);
  // Reads by the format's record order until the caller's choice decides
  // what comes next; the two below are false when the thread is to stop.
  void Read(TStart start);
  bool ReadEntry(TRecordOrder& order);
  bool ReadBlock(TRecordOrder& order);
  // The next free slot (with a block buffer when buffer is set), inflating
  // while there is nothing better to do and waiting for room; null when the
  // thread is to stop.
  TAheadItem* Slot(bool buffer);
  void Publish(bool last);
  // Inflates the oldest block left raw that nobody has taken; false when there is none.
  bool InflateOldest();
  // On the caller's side: works the first block from next on that nobody
  // has taken and moves next past it; false when there is none.
  bool InflateLater(std::uint64_t& next);
  // Waits for the work of item number, which another thread has claimed,
  // working later blocks meanwhile.
  void WaitForWork(TAheadItem& item, std::uint64_t number);
  void PassItem();
  // A helper thread's life: works published blocks nobody has taken, and
  // sleeps while there are none.
  void Help(TBlockInflater& inflater);
  void WakeHelper();
  // Waits until the thread has published more than ahead items past the front.
  void WaitForItem(std::uint64_t ahead = 0);
  // A data block read, the first of its section: when the section ends
  // right after it, FPrepare plans what is to be made of its bytes.
  // What reading that block word raised, to be raised after the block.
  std::exception_ptr PrepareOne(TAheadItem& item);
  bool ReadyEnough() const;
  bool FreeEnough(std::uint64_t out) const;
  void Ring(std::atomic<bool>& sleeping, bool& rung, std::condition_variable& wake);

  TStream& FSource;
  TAheadPool& FPool;
  const TPrepare* FPrepare;
  std::atomic<std::uint64_t> FPassOver{0};
  std::atomic<bool> FStop{false};

  // Counters only grow; an item's slot is its number modulo the pool's size.
  // Each side keeps its own counters on a cache line of their own and looks
  // at the other side's only when it seems to run out.
  struct alignas(64) TReaderSide {
    std::atomic<std::uint64_t> Items{0}, Buffers{0};  // published
    std::uint64_t SeenItemsOut = 0, SeenBuffersOut = 0;
    std::uint64_t Section = 0;
    std::uint64_t InflateNext = 0;  // the next item to look at for a raw block
    std::size_t RawAhead = 0;       // items left raw from inflateNext on
    // For FPrepare: the file entry being read, its stamp, whether the
    // section's first block is still to come, and the block word read
    // after a data block to see whether the section ends there.
    std::string Name;
    std::uint64_t File = 0;
    std::int32_t Stamp = 0;
    bool FileSection = false;
    bool FirstBlock = false;
    std::optional<TBlock> Next;
  } FIn;
  struct alignas(64) TCallerSide {
    std::atomic<std::uint64_t> Items{0}, Buffers{0};  // given back
    std::uint64_t SeenItemsIn = 0;
  } FOut;

  // Sleeping and waking. Each side sleeps only when it cannot go on, and is
  // woken once there is a batch of work for it (or the other side is about
  // to sleep, or the thread ends): waking the other thread for every block
  // would cost more than decoding ahead gains.
  std::mutex FMutex;
  std::condition_variable FReaderWake, FCallerWake;
  std::atomic<bool> FReaderSleeping{false}, FCallerSleeping{false};
  bool FReaderRung = false, FCallerRung = false;  // under FMutex

  // The helpers sleep on a count of raw blocks published: one that looked
  // for work at a count sleeps until it moves on.
  std::atomic<std::uint64_t> FRawPublished{0};
  std::atomic<std::size_t> FHelpersSleeping{0};
  std::mutex FHelpMutex;
  std::condition_variable FHelperWake;

  std::thread FThread;  // last: started once everything above is ready
  std::vector<std::thread> FHelpers;
};

}  // namespace arv
