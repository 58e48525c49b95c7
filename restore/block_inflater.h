// Inflating one compressed block, with zlib's exact results and, where that
// is certain to give the same bytes and the same verdict, a faster inflater.
#pragma once

#include <cstddef>
#include <memory>

namespace arv {

class TBlockInflater {
 public:
  TBlockInflater();
  ~TBlockInflater();
  TBlockInflater(const TBlockInflater&) = delete;
  TBlockInflater& operator=(const TBlockInflater&) = delete;

  // As InflateBlock: inflates in[0..size) into out (kMaxBlock bytes) and
  // returns what zlib's one inflate call would produce; ok as zlib's status.
  std::size_t Inflate(const unsigned char* in, std::size_t size, unsigned char* out, bool& ok);

  // Whether this build has the fast path (libdeflate); without it every
  // block goes through zlib.
  static bool HasFastPath();

  // Blocks finished by the fast path since construction (for benchmarks and tests).
  std::size_t FastBlocks() const { return FFastBlocks; }

 private:
  struct TFast;
  std::unique_ptr<TFast> FFast;  // null when built without libdeflate
  std::size_t FFastBlocks = 0;
};

}  // namespace arv
