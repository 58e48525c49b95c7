/*
 * Passes slot numbers through a queue to worker threads, each with its own encoder. Submit queues
 * a slot, a worker compresses the oldest one outside the lock, and Wait sleeps until that slot's
 * Done is set. When FOwn exists there are no workers: Submit compresses in place and Wait returns
 * at once.
 */
#include "pack/compress_pool.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/platform.h"

namespace arv::pack {

TCompressPool::TCompressPool(int zlibLevel, int threads, std::size_t slots) : FSlots(slots) {
  // Every encoder exists before the first thread starts, because growing the vector while a worker
  // indexes it would be a race.
  for (int i = 0; i < threads; ++i) FEncoders.push_back(std::make_unique<TBlockEncoder>(zlibLevel));
  try {
    for (int i = 0; i < threads; ++i)
      FThreads.emplace_back([this, i] { Work(*FEncoders[static_cast<std::size_t>(i)]); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for give the same archive, only later.
  }
  if (FThreads.empty()) FOwn = std::make_unique<TBlockEncoder>(zlibLevel);
}

TCompressPool::~TCompressPool() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWork.notify_all();
  for (auto& t : FThreads) t.join();
}

int TCompressPool::DefaultThreads() { return static_cast<int>(platform::UsableCores()); }

void TCompressPool::Compress(TBlockEncoder& encoder, TSlot& slot) {
  // The capacity is one less than the input, so 100 bytes must shrink to 99 or fewer. A size of 0
  // would wrap around here; size must be at least 1.
  slot.Packed = encoder.Compress(slot.Input, slot.Size, slot.Size - 1);
  if (slot.Packed) std::memcpy(slot.Output, encoder.Output(), *slot.Packed);
}

void TCompressPool::Submit(std::size_t slot, std::size_t size) {
  TSlot& s = FSlots[slot];
  s.Size = size;
  if (FOwn) {
    Compress(*FOwn, s);
    return;
  }
  {
    std::lock_guard lock(FMutex);
    s.Done = false;
    FQueue.push_back(slot);
  }
  FWork.notify_one();
}

std::optional<std::size_t> TCompressPool::Wait(std::size_t slot) {
  TSlot& s = FSlots[slot];
  if (!FOwn) {
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return s.Done; });
  }
  return s.Packed;
}

void TCompressPool::Work(TBlockEncoder& encoder) {
  for (;;) {
    std::size_t slot;
    {
      std::unique_lock lock(FMutex);
      FWork.wait(lock, [&] { return FStop || !FQueue.empty(); });
      // Testing the queue rather than FStop lets slots queued before the stop still be compressed.
      if (FQueue.empty()) return;  // stopping, with nothing left to do
      slot = FQueue.front();
      FQueue.pop_front();
    }
    TSlot& s = FSlots[slot];
    Compress(encoder, s);
    {
      std::lock_guard lock(FMutex);
      s.Done = true;
    }
    FDone.notify_all();
  }
}

}  // namespace arv::pack
