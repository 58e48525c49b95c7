#include "config/unpack_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "config/decompression_stream.h"
#include "pack/config_writer.h"

namespace arv::setup {
namespace {

using TBytes = std::vector<unsigned char>;

// A source that hands out at most one byte per read, as a slow pipe would.
class TTrickleStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  std::size_t Read(void* buffer, std::size_t count) override {
    return TMemoryStream::Read(buffer, count < 1 ? count : 1);
  }
};

std::string Text(const TMemoryStream& s) { return {s.Bytes().begin(), s.Bytes().end()}; }

std::string Inflate(TBytes bytes) {
  TMemoryStream source(std::move(bytes));
  TMemoryStream target;
  UnpackStream(source, target);
  EXPECT_EQ(target.Position(), static_cast<std::int64_t>(target.Bytes().size()));
  return Text(target);
}

// Text that deflate cannot shrink much, so a cut in the stream lands in the data.
std::string NoisyText(std::size_t size) {
  std::mt19937 gen(7);
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + gen() % 26);
  return text;
}

TEST(UnpackStream, SizesAroundTheRequestSize) {
  for (std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 70000u}) {
    std::string text = NoisyText(size);
    EXPECT_EQ(Inflate(pack::MakeConfigFile(text)), text) << size;
  }
}

TEST(UnpackStream, SourceDeliveringOneByteAtATime) {
  std::string text = NoisyText(5000);
  TTrickleStream source(pack::MakeConfigFile(text));
  TMemoryStream target;
  UnpackStream(source, target);
  EXPECT_EQ(Text(target), text);
}

TEST(UnpackStream, EmptySourceGivesEmptyText) { EXPECT_EQ(Inflate({}), ""); }

// A source that ends before the zlib stream does is not a failure.
TEST(UnpackStream, TruncatedStreamGivesWhatWasInflated) {
  std::string text = NoisyText(20000);
  TBytes full = pack::MakeConfigFile(text);
  // Cuts in the header or the deflate data lose the text's end.
  for (std::size_t cut : {std::size_t{1}, std::size_t{2}, full.size() / 2}) {
    std::string got = Inflate(TBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_LT(got.size(), text.size()) << cut;
    EXPECT_EQ(got, text.substr(0, got.size())) << cut;
  }
  EXPECT_GT(Inflate(TBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2))).size(), 0u);
  // A cut in the check value loses nothing but the check.
  EXPECT_EQ(Inflate(TBytes(full.begin(), full.end() - 1)), text);
  EXPECT_EQ(Inflate(TBytes(full.begin(), full.end() - 4)), text);
}

// Bytes behind the end of the zlib stream are ignored.
TEST(UnpackStream, BytesAfterTheStreamAreIgnored) {
  TBytes bytes = pack::MakeConfigFile("[Setup]\r\nApp=X\r\n");
  for (unsigned char c : std::string("garbage\x78\x9c")) bytes.push_back(c);
  EXPECT_EQ(Inflate(bytes), "[Setup]\r\nApp=X\r\n");
}

struct TDamage {
  const char* what;
  TBytes bytes;
};

TBytes Damaged(std::size_t index, unsigned char flip) {
  TBytes bytes = pack::MakeConfigFile("[Setup]\r\nApp=Example Tool 2.0\r\n");
  bytes[index < bytes.size() ? index : bytes.size() - 1] ^= flip;
  return bytes;
}

TEST(UnpackStream, DamagedStreamsFailWithError) {
  const TDamage cases[] = {
      {"header check", Damaged(1, 0x01)},
      {"compression method", {0x77, 0x09, 0x03, 0x00}},
      {"preset dictionary", {0x78, 0xbb, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}},
      {"invalid block type", {0x78, 0x9c, 0x07, 0x00}},
      {"stored block lengths", {0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00, 'x'}},
      {"Adler-32", Damaged(SIZE_MAX, 0xff)},
  };
  for (const auto& c : cases) {
    TMemoryStream source(c.bytes);
    TMemoryStream target;
    try {
      UnpackStream(source, target);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const EDecompressionError& e) {
      EXPECT_STREQ(e.what(), "Error") << c.what;
    }
  }
}

TEST(UnpackStream, FailureLeavesWhatWasInflatedBefore) {
  std::string text = NoisyText(3000);
  TBytes bytes = pack::MakeConfigFile(text);
  bytes.back() ^= 0xff;  // only the check value is wrong: all text arrives first
  TMemoryStream source(bytes);
  TMemoryStream target;
  EXPECT_THROW(UnpackStream(source, target), EBackupError);
  std::string got = Text(target);
  EXPECT_GE(got.size(), 2048u);
  EXPECT_EQ(got, text.substr(0, got.size()));
}

}  // namespace
}  // namespace arv::setup
