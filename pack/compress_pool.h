// Compressing the blocks of an archive on every core while one thread writes
// them in order. The archive is the same byte for byte whatever the number of
// threads: each block is compressed on its own, with a fresh deflate state,
// exactly as the writer would compress it itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pack/block_encoder.h"
#include "base/format.h"

namespace arv::pack {

class TCompressPool {
 public:
  // Blocks are compressed at zlibLevel by that many threads (with none,
  // each block is compressed when it is submitted, on the caller's thread).
  // The pool has room for slots blocks in flight; its memory stays at
  // slots x 32 KiB and a deflate state a thread, whatever is packed.
  TCompressPool(int zlibLevel, int threads, std::size_t slots);
  ~TCompressPool();
  TCompressPool(const TCompressPool&) = delete;
  TCompressPool& operator=(const TCompressPool&) = delete;

  std::size_t Slots() const { return FSlots.size(); }
  // The slot's input, kMaxBlock bytes, to fill before Submit. The caller
  // hands out the slots in turn and submits a slot again only after Wait.
  unsigned char* Input(std::size_t slot) { return FSlots[slot].Input; }
  // Compresses the first size bytes of the slot's input as the writer's first
  // try does: a complete zlib stream, kept only when shorter than size.
  void Submit(std::size_t slot, std::size_t size);
  // Waits until the slot is compressed: the stream's length (its bytes in
  // Output), or nothing when it did not come out shorter than its input.
  std::optional<std::size_t> Wait(std::size_t slot);
  const unsigned char* Output(std::size_t slot) const { return FSlots[slot].Output; }

  // The threads that compress: the number of cores, at least one.
  static int DefaultThreads();

 private:
  struct TSlot {
    unsigned char Input[format::kMaxBlock];
    unsigned char Output[format::kMaxBlock];
    std::size_t Size = 0;
    std::optional<std::size_t> Packed;
    bool Done = true;
  };
  static void Compress(TBlockEncoder& encoder, TSlot& slot);
  void Work(TBlockEncoder& encoder);

  std::vector<TSlot> FSlots;
  std::vector<std::unique_ptr<TBlockEncoder>> FEncoders;  // one a thread
  std::unique_ptr<TBlockEncoder> FOwn;  // the caller's, when no thread could be had
  std::deque<std::size_t> FQueue;       // submitted slots nobody has taken, oldest first
  bool FStop = false;
  std::mutex FMutex;
  std::condition_variable FWork, FDone;
  std::vector<std::thread> FThreads;  // last: started once everything above is ready
};

}  // namespace arv::pack
