#include "deflate_header.h"

#include <array>
#include <cstdint>

namespace arv {

namespace {

class TBitReader {
 public:
  TBitReader(const unsigned char* in, std::size_t size) : in_(in), size_(size) {}
  // The next n bits, least significant first; false past the end of the input.
  bool Take(unsigned n, unsigned& value) {
    value = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (pos_ >= size_ * 8) return false;
      value |= static_cast<unsigned>((in_[pos_ >> 3] >> (pos_ & 7)) & 1u) << i;
      ++pos_;
    }
    return true;
  }

 private:
  const unsigned char* in_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// True when the code lengths fill the code space exactly (neither over-
// subscribed nor incomplete). Complete codes are read alike by every inflater.
bool IsComplete(const unsigned char* lens, unsigned count, unsigned maxLen) {
  std::array<unsigned, 16> perLength{};
  for (unsigned i = 0; i < count; ++i) ++perLength[lens[i]];
  std::uint32_t used = 0;
  for (unsigned len = 1; len <= maxLen; ++len) used = (used << 1) + perLength[len];
  return used == (1u << maxLen);
}

// The precode in canonical order: how many codes of each length, and the
// symbols sorted by length, then by value.
struct TPrecode {
  std::array<unsigned, 8> perLength{};
  std::array<unsigned char, 19> sorted{};

  explicit TPrecode(const unsigned char* lens) {
    for (unsigned i = 0; i < 19; ++i) ++perLength[lens[i]];
    unsigned at = 0;
    for (unsigned len = 1; len <= 7; ++len)
      for (unsigned s = 0; s < 19; ++s)
        if (lens[s] == len) sorted[at++] = static_cast<unsigned char>(s);
  }

  bool Decode(TBitReader& bits, unsigned& symbol) const {
    unsigned code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= 7; ++len) {
      unsigned bit;
      if (!bits.Take(1, bit)) return false;
      code |= bit;
      unsigned count = perLength[len];
      if (code < first + count) {
        symbol = sorted[index + (code - first)];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return false;
  }
};

bool IsStrictDynamicHeader(TBitReader& bits) {
  unsigned hlit, hdist, hclen;
  if (!bits.Take(5, hlit) || !bits.Take(5, hdist) || !bits.Take(4, hclen)) return false;
  unsigned nlen = hlit + 257, ndist = hdist + 1;
  if (nlen > 286 || ndist > 30) return false;

  static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  unsigned char precode[19] = {};
  for (unsigned i = 0; i < hclen + 4; ++i) {
    unsigned len;
    if (!bits.Take(3, len)) return false;
    precode[kOrder[i]] = static_cast<unsigned char>(len);
  }
  if (!IsComplete(precode, 19, 7)) return false;
  TPrecode code(precode);

  unsigned char lens[286 + 30] = {};
  unsigned have = 0;
  while (have < nlen + ndist) {
    unsigned symbol;
    if (!code.Decode(bits, symbol)) return false;
    if (symbol < 16) {
      lens[have++] = static_cast<unsigned char>(symbol);
      continue;
    }
    unsigned extra, repeat;
    unsigned char value = 0;
    if (symbol == 16) {
      if (have == 0 || !bits.Take(2, extra)) return false;
      value = lens[have - 1];
      repeat = 3 + extra;
    } else if (symbol == 17) {
      if (!bits.Take(3, extra)) return false;
      repeat = 3 + extra;
    } else {
      if (!bits.Take(7, extra)) return false;
      repeat = 11 + extra;
    }
    if (have + repeat > nlen + ndist) return false;
    while (repeat-- > 0) lens[have++] = value;
  }
  if (lens[256] == 0) return false;
  return IsComplete(lens, nlen, 15) && IsComplete(lens + nlen, ndist, 15);
}

}  // namespace

bool IsStrictSingleBlock(const unsigned char* in, std::size_t size) {
  if (size < 3) return false;
  TBitReader bits(in + 2, size - 2);
  unsigned final, type;
  if (!bits.Take(1, final) || !bits.Take(2, type) || final != 1) return false;
  if (type == 0) return true;  // stored: both inflaters check its length pair alike
  return type == 2 && IsStrictDynamicHeader(bits);
}

}  // namespace arv
