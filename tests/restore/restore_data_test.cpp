// Data sections block by block: sizes at the limits, short, long and damaged
// streams, the percentage arithmetic.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive_bytes.h"
#include "event_log.h"
#include "fake_host.h"
#include "restore/archive_cursor.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

class DecoderTest : public ::testing::Test {
 protected:
  // Restores one file whose data section is given, from memory.
  bool RestoreSection(const TArchiveBytes& section, std::int32_t total) {
    TArchiveBytes ar;
    ar.Header(total).Entry("C:\\F.BIN").Raw(section.bytes()).End();
    stream = std::make_unique<TMemoryStream>(ar.bytes());
    bf.SetSourceStream(stream.get());
    log.Attach(bf);
    return bf.Restore(":STREAM", tmp.path());
  }
  Bytes Output() { return ReadFile(tmp / "F.BIN"); }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  TBackupFile bf;
  TEventLog log;
  std::unique_ptr<TMemoryStream> stream;
};

// A zlib stream of data, cut to its first n bytes or with one byte flipped.
Bytes Cut(Bytes s, std::size_t n) { return Bytes(s.begin(), s.begin() + static_cast<long>(n)); }
Bytes Flip(Bytes s, std::size_t at) {
  s[at] ^= 0x55;
  return s;
}

TEST_F(DecoderTest, BlocksAtTheLimitAndBeyond) {
  Bytes full = Pattern(16384), more = Pattern(20000);
  struct Case {
    const char* name;
    Bytes stream;
    Bytes expect;
    int errorCode;
  } cases[] = {
      {"inflates to exactly 16384", Deflate(full), full, 0},
      {"inflates to more than 16384: first 16384 kept", Deflate(more), Cut(more, 16384), 0},
      {"stops short inside its block: what came out, no error", Cut(Deflate(Noise(5000), 0), 3000), {}, 0},
      // A file with damaged data never takes its name.
      {"damaged Adler-32: code 6, no file", Flip(Deflate(full), Deflate(full).size() - 1), {}, 6},
      {"damaged header: code 6, no file", Flip(Deflate(full), 0), {}, 6},
  };
  // A stored stream (level 0) holds its bytes plainly after the 2-byte header
  // and a 5-byte block header, so a stream cut at 3000 yields 2993 bytes.
  cases[2].expect = Cut(Noise(5000), 3000 - 7);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log = {};
    RemoveFile(tmp / "F.BIN");
    TArchiveBytes s;
    s.Magic().CompressedStream(c.stream).End();
    EXPECT_EQ(RestoreSection(s, 16384), c.errorCode == 0);
    EXPECT_EQ(bf.ErrorCode(), c.errorCode);
    if (c.errorCode) {
      EXPECT_TRUE(log.Has("error 6 Compression error"));
      EXPECT_FALSE(Exists(tmp / "F.BIN"));
    } else {
      EXPECT_EQ(Output(), c.expect);
    }
  }
}

TEST_F(DecoderTest, StoredBlockOfExactly16384) {
  Bytes full = Noise(16384);
  TArchiveBytes s;
  s.Magic().Stored(full).End();
  ASSERT_TRUE(RestoreSection(s, 16384));
  EXPECT_EQ(Output(), full);
}

TEST_F(DecoderTest, EmptySectionWritesNothingAndReportsOnce) {
  TArchiveBytes s;
  s.Magic().End();
  ASSERT_TRUE(RestoreSection(s, 10));
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(log.percents, (std::vector<int>{0, 100}));
  EXPECT_EQ(host.processed, 1);
}

TEST_F(DecoderTest, CompressionFailureStopsAfterTheBlockUnlessTheHandlerGoesOn) {
  Bytes a = Pattern(1000, 1), b = Pattern(1000, 2);
  Bytes bad = Flip(Deflate(a), Deflate(a).size() - 2);
  for (bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    TArchiveBytes s;
    s.Magic().CompressedStream(bad).Stored(b).End();
    std::vector<std::string> seen;
    log = {};
    bf.OnProgress = [&](TObject*, std::string, TPercentage p, bool& c) {
      seen.push_back(std::to_string(p) + (c ? "" : "!"));
      if (goOn && p < 100) c = true;
    };
    stream.reset();
    RemoveFile(tmp / "F.BIN");
    TArchiveBytes ar;
    ar.Header(2000).Entry("C:\\F.BIN").Raw(s.bytes()).End();
    TMemoryStream m(ar.bytes());
    bf.SetSourceStream(&m);
    EXPECT_FALSE(bf.Restore(":STREAM", tmp.path()));
    EXPECT_EQ(bf.ErrorCode(), 6);
    if (goOn) {
      EXPECT_EQ(seen, (std::vector<std::string>{"50!", "100", "100", "100"}));
      Bytes both = a;
      both.insert(both.end(), b.begin(), b.end());
      EXPECT_EQ(Output(), both);
    } else {
      EXPECT_EQ(seen, (std::vector<std::string>{"50!", "100!"}));
      EXPECT_FALSE(Exists(tmp / "F.BIN")) << "a file cut by the stop never takes its name";
    }
  }
}

TEST_F(DecoderTest, PercentagesUseSixtyFourBitArithmetic) {
  // 30,000,000 of 40,000,000 bytes: 3,000,000,000 overflows 32 bits.
  TArchiveBytes s;
  s.Magic();
  Bytes block(16384, 'z');
  std::size_t done = 0;
  while (done + block.size() <= 30000000) {
    s.Stored(block);
    done += block.size();
  }
  s.Stored(Bytes(30000000 - done, 'z')).End();
  RestoreSection(s, 40000000);
  ASSERT_GE(log.percents.size(), 3u);
  EXPECT_EQ(log.percents[log.percents.size() - 2], 75);
}

TEST_F(DecoderTest, PercentNeverDividesByZeroNorPasses100) {
  for (std::int32_t total : {0, -5, 3}) {
    SCOPED_TRACE(total);
    log = {};
    TArchiveBytes s;
    s.Magic().Stored(Bytes(5, 'x')).End();
    RestoreSection(s, total);
    EXPECT_EQ(log.percents, (std::vector<int>{100, 100, 100}));
  }
}

TEST_F(DecoderTest, OversizedBlockFailsTheFileWhenWrittenAndIsPassedOverWhenSkipped) {
  TArchiveBytes ar;
  ar.Header(100).Entry("C:\\SKIP").Magic().Stored(Bytes(16385, 's')).End();
  ar.Entry("C:\\WRITE").Magic().Stored(Bytes(16385, 'w')).End().End();
  TMemoryStream m(ar.bytes());
  bf.SetSourceStream(&m);
  log.Attach(bf);
  bf.OnRestoreFile = [](TObject*, std::string& f, std::int32_t, bool& d) { d = f.ends_with("WRITE"); };
  EXPECT_FALSE(bf.Restore(":STREAM", tmp.path()));
  EXPECT_EQ(bf.ErrorCode(), 1);
  EXPECT_TRUE(log.Has("error 1 Cannot read file"));
  EXPECT_NE(bf.ErrorDetail().find("16385"), std::string::npos);
  EXPECT_FALSE(Exists(tmp / "WRITE"));
}

// Read for its content, an oversized block is announced and passed over by
// position, never read into the fixed buffers: its bytes would run past them
// (within one allocation, where no sanitizer sees it) however the caller then
// fails the file. The block after it decodes as if nothing had been there.
TEST(CursorTest, AnOversizedBlockIsNeverReadWhateverTheCallerAsksFor) {
  for (std::size_t size : {16385u, 40000u, 200000u}) {
    for (bool ahead : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (ahead ? " bytes, decoding ahead" : " bytes"));
      TArchiveBytes ar;
      ar.Header(1).Entry("C:\\BIG").Magic().Stored(Bytes(size, 0xEE)).Compressed(Pattern(3000)).End().End();
      TMemoryStream m(ar.bytes());
      TArchiveCursor cursor(m);
      cursor.SetDecodeAhead(ahead);
      cursor.ReadHeader();
      ASSERT_EQ(cursor.NextEntry().Type, TEntryType::File);
      cursor.ReadStamp();
      std::vector<TBlock> blocks;
      std::vector<Bytes> data;
      EXPECT_TRUE(cursor.ReadSection(TBlockRead::Decode, [&](const TBlock& block) {
        blocks.push_back(block);
        data.emplace_back(block.Data, block.Data + block.Size);
        return true;
      }));
      ASSERT_EQ(blocks.size(), 3u);
      const TBlock& big = blocks[0];
      EXPECT_EQ(big.Type, TBlockType::Oversized);
      EXPECT_EQ(big.Payload, static_cast<std::int64_t>(size));
      EXPECT_EQ(big.Data, nullptr);
      EXPECT_EQ(big.Size, 0u);
      ASSERT_EQ(blocks[1].Type, TBlockType::Data);
      EXPECT_FALSE(blocks[1].Damaged);
      EXPECT_EQ(data[1], Pattern(3000));
      EXPECT_EQ(blocks[2].Type, TBlockType::End);
      EXPECT_EQ(cursor.NextEntry().Type, TEntryType::End);
    }
  }
}

TEST_F(DecoderTest, SkippingPassesOverPayloadsWithoutProgress) {
  // Payloads are passed over by position, so even a gigantic size word only moves the position.
  TArchiveBytes ar;
  ar.Header(1).Entry("C:\\S").Magic().Stored(Bytes(20000, 'q')).Compressed(Pattern(300)).End();
  ar.Entry("C:\\T").Section({'t'}).End();
  TMemoryStream m(ar.bytes());
  bf.SetSourceStream(&m);
  bf.SetRestoreMode(TRestoreMode::rmExisting);
  WriteText(tmp / "T", "x");
  log.Attach(bf);
  EXPECT_TRUE(bf.Restore(":STREAM", tmp.path()));
  EXPECT_FALSE(Exists(tmp / "S"));
  EXPECT_EQ(log.percents, (std::vector<int>{100, 100, 100}));
}

}  // namespace
}  // namespace arv::test
