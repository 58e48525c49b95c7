#include "pack/compress_pool.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace arv::pack {

TCompressPool::TCompressPool(int zlibLevel, int threads, std::size_t slots) : slots_(slots) {
  for (int i = 0; i < threads; ++i) encoders_.push_back(std::make_unique<TBlockEncoder>(zlibLevel));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { Work(*encoders_[static_cast<std::size_t>(i)]); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for give the same archive, only later.
  }
  if (threads_.empty()) own_ = std::make_unique<TBlockEncoder>(zlibLevel);
}

TCompressPool::~TCompressPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

int TCompressPool::DefaultThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void TCompressPool::Compress(TBlockEncoder& encoder, TSlot& slot) {
  slot.packed = encoder.Compress(slot.input, slot.size, slot.size - 1);
  if (slot.packed) std::memcpy(slot.output, encoder.Output(), *slot.packed);
}

void TCompressPool::Submit(std::size_t slot, std::size_t size) {
  TSlot& s = slots_[slot];
  s.size = size;
  if (own_) {
    Compress(*own_, s);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    s.done = false;
    queue_.push_back(slot);
  }
  work_.notify_one();
}

std::optional<std::size_t> TCompressPool::Wait(std::size_t slot) {
  TSlot& s = slots_[slot];
  if (!own_) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return s.done; });
  }
  return s.packed;
}

void TCompressPool::Work(TBlockEncoder& encoder) {
  for (;;) {
    std::size_t slot;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with nothing left to do
      slot = queue_.front();
      queue_.pop_front();
    }
    TSlot& s = slots_[slot];
    Compress(encoder, s);
    {
      std::lock_guard lock(mutex_);
      s.done = true;
    }
    done_.notify_all();
  }
}

}  // namespace arv::pack
