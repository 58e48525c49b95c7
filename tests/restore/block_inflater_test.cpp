// The block inflater must answer exactly as zlib's one inflate call does, for
// every stream: complete, cut short, too long, damaged, followed by junk, and
// hand-made streams that lenient inflaters read but zlib refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include <cstring>
#include <string>

#include "archive_bytes.h"
#include "restore/archive_format.h"
#include "restore/block_inflater.h"
#include "base/format.h"

namespace arv::test {
namespace {

struct TResult {
  std::size_t produced;
  bool ok;
  Bytes bytes;
  bool operator==(const TResult&) const = default;
};

TResult InflateWith(const Bytes& in, bool zlibOnly, TBlockInflater& inflater) {
  Bytes out(format::kMaxBlock, 0xEE);
  TResult r{};
  r.produced = zlibOnly ? InflateBlock(in.data(), in.size(), out.data(), r.ok)
                        : inflater.Inflate(in.data(), in.size(), out.data(), r.ok);
  r.bytes.assign(out.begin(), out.begin() + static_cast<long>(r.produced));
  return r;
}

class BlockInflaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TBlockInflater::HasFastPath()) GTEST_SKIP() << "built without libdeflate: every block goes through zlib";
  }
  // Requires the same count, bytes and verdict as zlib; true if the fast path finished it.
  bool ExpectSameAsZlib(const Bytes& in, const std::string& what) {
    std::size_t before = inflater.FastBlocks();
    TResult fast = InflateWith(in, false, inflater);
    TResult slow = InflateWith(in, true, inflater);
    EXPECT_EQ(fast.produced, slow.produced) << what;
    EXPECT_EQ(fast.ok, slow.ok) << what;
    EXPECT_TRUE(fast.bytes == slow.bytes) << what;
    return inflater.FastBlocks() > before;
  }
  TBlockInflater inflater;
};

// Deflate bits as the format packs them: fields least significant bit first,
// Huffman codes most significant bit first.
class TBitWriter {
 public:
  void Bits(unsigned value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Put((value >> i) & 1);
  }
  void Code(unsigned code, unsigned len) {
    for (unsigned i = len; i-- > 0;) Put((code >> i) & 1);
  }
  // The stream with its zlib header and the Adler-32 of what it should inflate to.
  Bytes Zlib(const Bytes& expectedOutput) {
    Bytes s(2 + FBytes.size());
    s[0] = 0x78;
    s[1] = 0x9C;
    std::copy(FBytes.begin(), FBytes.end(), s.begin() + 2);
    uLong a = adler32(adler32(0, nullptr, 0), expectedOutput.data(), static_cast<uInt>(expectedOutput.size()));
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<unsigned char>(a >> (8 * i)));
    return s;
  }

 private:
  void Put(unsigned bit) {
    if (FUsed % 8 == 0) FBytes.push_back(0);
    FBytes.back() |= static_cast<unsigned char>(bit << (FUsed % 8));
    ++FUsed;
  }
  Bytes FBytes;
  std::size_t FUsed = 0;
};

// Canonical codes for the given lengths.
std::vector<unsigned> CanonicalCodes(const std::vector<unsigned>& lens) {
  unsigned count[16] = {}, next[16] = {};
  for (unsigned l : lens) ++count[l];
  count[0] = 0;
  for (unsigned code = 0, len = 1; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
  std::vector<unsigned> codes(lens.size());
  for (std::size_t s = 0; s < lens.size(); ++s)
    if (lens[s]) codes[s] = next[lens[s]]++;
  return codes;
}

// One final dynamic block holding the literal 'a', with nlen literal/length
// and two distance codes: the first 224 literal/length symbols get 8 bits and
// the rest 9, which is a complete code for nlen 288 and for nlen 286 with a
// lengthened tail.
Bytes DynamicBlockWithA(unsigned nlen) {
  std::vector<unsigned> lit(nlen, 9);
  for (unsigned s = 0; s < 224; ++s) lit[s] = 8;
  if (nlen == 286) {  // 224/256 + 62/512 leaves 2/512: widen two codes to 8 bits
    lit[224] = lit[225] = 8;
    for (unsigned s = 226; s < 286; ++s) lit[s] = 9;
    // 226/256 + 60/512 = 1
  }
  std::vector<unsigned> lens = lit;
  lens.push_back(1);
  lens.push_back(1);
  // The precode: lengths 0, 1, 8 and 9 with two bits each, a complete code.
  std::vector<unsigned> pre(19, 0);
  pre[0] = pre[1] = pre[8] = pre[9] = 2;
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  TBitWriter w;
  w.Bits(1, 1);  // final
  w.Bits(2, 2);  // dynamic
  w.Bits(nlen - 257, 5);
  w.Bits(2 - 1, 5);
  w.Bits(19 - 4, 4);
  for (unsigned i = 0; i < 19; ++i) w.Bits(pre[kOrder[i]], 3);
  auto preCodes = CanonicalCodes(pre);
  for (unsigned l : lens) w.Code(preCodes[l], 2);
  auto litCodes = CanonicalCodes(lit);
  w.Code(litCodes['a'], lit['a']);
  w.Code(litCodes[256], lit[256]);
  return w.Zlib({'a'});
}

TEST_F(BlockInflaterTest, CompleteStreamsTakeTheFastPathWithZlibsResult) {
  int fast = 0, total = 0;
  for (int level : {0, 1, 6, 9})
    for (std::size_t size : {0u, 1u, 100u, 5000u, 16383u, 16384u}) {
      for (const Bytes& data : {Pattern(size, 3), Noise(size, 4)}) {
        ++total;
        fast += ExpectSameAsZlib(Deflate(data, level), "level " + std::to_string(level) +
                                                           ", " + std::to_string(size) + " bytes");
      }
    }
  // Fixed-code and multi-block streams go to zlib; the common ones do not.
  EXPECT_GT(fast, total / 2);
}

TEST_F(BlockInflaterTest, StreamsCutShortAtEveryLength) {
  for (int level : {0, 6}) {
    Bytes stream = Deflate(Pattern(3000, 5), level);
    for (std::size_t n = 1; n < stream.size(); ++n)
      ExpectSameAsZlib(Bytes(stream.begin(), stream.begin() + static_cast<long>(n)),
                       "level " + std::to_string(level) + " cut at " + std::to_string(n));
  }
}

TEST_F(BlockInflaterTest, StreamsLongerThanABlockYieldTheirFirst16384Bytes) {
  for (int level : {0, 1, 9})
    for (std::size_t size : {16385u, 20000u, 70000u})
      EXPECT_FALSE(ExpectSameAsZlib(Deflate(Pattern(size, 6), level), "long stream")) << size;
}

TEST_F(BlockInflaterTest, DamagedStreamsAtEveryByte) {
  Bytes stream = Deflate(Pattern(6000, 7), 6);
  for (std::size_t at = 0; at < stream.size(); ++at)
    for (unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes damaged = stream;
      damaged[at] ^= mask;
      ExpectSameAsZlib(damaged, "byte " + std::to_string(at) + " mask " + std::to_string(mask));
    }
}

TEST_F(BlockInflaterTest, BytesAfterTheStreamAreIgnoredAsByZlib) {
  for (int level : {0, 6}) {
    Bytes stream = Deflate(Pattern(4000, 8), level);
    for (const Bytes& tail : {Bytes{0}, Bytes{0x78, 0x9C}, Noise(300, 9), stream}) {
      Bytes in = stream;
      in.insert(in.end(), tail.begin(), tail.end());
      ExpectSameAsZlib(in, "tail of " + std::to_string(tail.size()));
    }
  }
}

// Streams that decode to valid data under a lenient inflater but that zlib
// refuses: the fast path must leave them to zlib.
TEST_F(BlockInflaterTest, StreamsOnlyLenientInflatersAccept) {
  {
    // A fixed-code block using length symbol 286 (distance 1): 'a' repeated.
    Bytes expected(259, 'a');
    TBitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.Code(0x30 + 'a', 8);      // literal 'a'
    w.Code(0xC0 + (286 - 280), 8);  // length symbol 286
    w.Code(0, 5);               // distance code 0: distance 1
    w.Code(0, 7);               // end of block
    Bytes in = w.Zlib(expected);
    TResult zlib = InflateWith(in, true, inflater);
    EXPECT_FALSE(zlib.ok);
    EXPECT_FALSE(ExpectSameAsZlib(in, "fixed block with symbol 286"));
  }
  {
    // 288 literal/length symbols declared: more than zlib allows.
    Bytes in = DynamicBlockWithA(288);
    EXPECT_FALSE(InflateWith(in, true, inflater).ok);
    EXPECT_FALSE(ExpectSameAsZlib(in, "288 literal/length symbols"));
  }
  {
    // The same block with 286 symbols is valid, and the fast path takes it.
    Bytes in = DynamicBlockWithA(286);
    TResult zlib = InflateWith(in, true, inflater);
    EXPECT_TRUE(zlib.ok);
    EXPECT_EQ(zlib.bytes, Bytes{'a'});
    EXPECT_TRUE(ExpectSameAsZlib(in, "286 literal/length symbols"));
  }
}

}  // namespace
}  // namespace arv::test
