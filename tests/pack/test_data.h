// Deterministic file contents for the writer's tests.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace arv::pack::test {

// Bytes no compressor can shorten.
inline std::vector<unsigned char> RandomBytes(std::size_t size, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> out(size);
  for (auto& b : out) b = static_cast<unsigned char>(gen());
  return out;
}

// Bytes that compress well but not trivially.
inline std::vector<unsigned char> TextBytes(std::size_t size) {
  static const std::string words = "the quick brown fox jumps over the lazy dog; pack my box with five dozen jugs\r\n";
  std::vector<unsigned char> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(words[(i * 7 + i / 97) % words.size()]);
  return out;
}

inline std::vector<unsigned char> Join(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace arv::pack::test
