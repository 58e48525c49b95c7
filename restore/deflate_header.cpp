#include "deflate_header.h"

#include <array>
#include <cstdint>

namespace arv {

namespace {

// Bits least significant first, as deflate packs them, taken from a 64-bit
// buffer that is filled a byte at a time.
class TBitReader {
 public:
  TBitReader(const unsigned char* in, std::size_t size) : FIn(in), FSize(size) {}
  // The next n bits (at most 32); false past the end of the input.
  bool Take(unsigned n, unsigned& value) {
    Fill();
    if (FCount < n) return false;
    value = static_cast<unsigned>(FBits & ((std::uint64_t{1} << n) - 1));
    FBits >>= n;
    FCount -= n;
    return true;
  }
  // The next n bits without taking them, zeros past the end; available says how many are real.
  unsigned Peek(unsigned n, unsigned& available) {
    Fill();
    available = FCount;
    return static_cast<unsigned>(FBits & ((std::uint64_t{1} << n) - 1));
  }
  void Drop(unsigned n) {
    FBits >>= n;
    FCount -= n;
  }

 private:
  void Fill() {
    while (FCount <= 56 && FPos < FSize) {
      FBits |= static_cast<std::uint64_t>(FIn[FPos++]) << FCount;
      FCount += 8;
    }
  }

  const unsigned char* FIn;
  std::size_t FSize;
  std::size_t FPos = 0;
  std::uint64_t FBits = 0;
  unsigned FCount = 0;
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

// The precode (complete, at most 7 bits a code) as a table indexed by the
// next 7 bits of input: each entry the symbol and its code's length. Codes
// are assigned in canonical order and sent most significant bit first, so an
// entry's index is its code reversed, with every value of the bits after it.
class TPrecode {
 public:
  explicit TPrecode(const unsigned char* lens) {
    std::array<unsigned, 8> perLength{}, next{};
    for (unsigned i = 0; i < 19; ++i) ++perLength[lens[i]];
    perLength[0] = 0;
    for (unsigned len = 1, code = 0; len <= 7; ++len) {
      code = (code + perLength[len - 1]) << 1;
      next[len] = code;
    }
    for (unsigned s = 0; s < 19; ++s) {
      unsigned len = lens[s];
      if (len == 0) continue;
      unsigned code = next[len]++, reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      for (unsigned fill = reversed; fill < 128; fill += 1u << len)
        FTable[fill] = static_cast<std::uint8_t>(s << 3 | len);
    }
  }

  bool Decode(TBitReader& bits, unsigned& symbol) const {
    unsigned available;
    unsigned entry = FTable[bits.Peek(7, available)], len = entry & 7u;
    if (len > available) return false;
    bits.Drop(len);
    symbol = entry >> 3;
    return true;
  }

 private:
  std::array<std::uint8_t, 128> FTable{};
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
