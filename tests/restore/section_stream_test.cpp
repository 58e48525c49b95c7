// An archive stored inside a larger file, between foreign bytes, restored in
// place through a section of that file.
#include <gtest/gtest.h>

#include <limits>

#include "archive_bytes.h"
#include "base/errors.h"
#include "base/section_stream.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

class SectionStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = Pattern(40000, 2);
    b = Noise(700, 3);
    archive.Header(static_cast<std::int32_t>(a.size() + b.size()));
    archive.Entry("C:\\A.TXT").Section(a).Entry("C:\\B.BIN").Section(b).End();
    // A copy of the archive's own beginning after it: a reader that ran past the
    // section would find believable bytes there instead of the end of the file.
    Bytes file = Noise(1000, 4);
    offset = static_cast<std::int64_t>(file.size());
    file.insert(file.end(), archive.bytes().begin(), archive.bytes().end());
    file.insert(file.end(), archive.bytes().begin(), archive.bytes().begin() + 200);
    WriteFile(tmp / "carrier", file);
  }
  bool RestoreSection(std::int64_t length) {
    TSectionStream section({tmp / "carrier", offset, length});
    bf.SetSourceStream(&section);
    bool ok = bf.Restore(":STREAM", tmp / "out");
    bf.SetSourceStream(nullptr);
    return ok;
  }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  TBackupFile bf;
  TArchiveBytes archive;
  Bytes a, b;
  std::int64_t offset = 0;
};

TEST_F(SectionStreamTest, RestoresTheArchiveInPlace) {
  ASSERT_TRUE(RestoreSection(static_cast<std::int64_t>(archive.size())));
  EXPECT_EQ(ReadFile(tmp / "out/A.TXT"), a);
  EXPECT_EQ(ReadFile(tmp / "out/B.BIN"), b);
}

TEST_F(SectionStreamTest, TheSectionEndIsTheEndOfTheArchive) {
  // Cut inside B.BIN's data: the file fails with error code 1 although the
  // carrier goes on; cut inside the end word: a raised read failure.
  EXPECT_FALSE(RestoreSection(static_cast<std::int64_t>(archive.size()) - 300));
  EXPECT_EQ(bf.ErrorCode(), 1);
  EXPECT_THROW(RestoreSection(static_cast<std::int64_t>(archive.size()) - 2), EReadError);
}

TEST_F(SectionStreamTest, PositionsCountFromTheSectionStart) {
  TSectionStream s({tmp / "carrier", offset, 100});
  EXPECT_EQ(s.Seek(0, TSeekOrigin::End), 100);
  EXPECT_EQ(s.Seek(-96, TSeekOrigin::Current), 4);
  unsigned char byte = 0;
  ASSERT_EQ(s.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, archive.bytes()[4]);
  EXPECT_EQ(s.Seek(0, TSeekOrigin::Current), 5);
  EXPECT_THROW(s.Seek(-6, TSeekOrigin::Current), EReadError);
  EXPECT_THROW(s.Write(&byte, 1), EWriteError);
}

TEST_F(SectionStreamTest, ASectionBeyondTheFileIsRefused) {
  EXPECT_THROW(TSectionStream({tmp / "carrier", offset, 1 << 20}), EReadError);
  // Offset and length whose sum does not fit: the bound holds all the same.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(TSectionStream({tmp / "carrier", kMax, kMax}), EReadError);
  EXPECT_THROW(TSectionStream({tmp / "carrier", 1, kMax}), EReadError);
  TSectionStream s({tmp / "carrier", offset, 100});
  s.Seek(5, TSeekOrigin::Beginning);
  EXPECT_THROW(s.Seek(kMax, TSeekOrigin::Current), EReadError);
  EXPECT_THROW(TSectionStream({tmp / "missing", 0, 1}), EFOpenError);
}

TEST(SectionText, NamesOffsetLengthAndAPathThatMayHoldColons) {
  TSection s = ParseSection(FormatSection({"/media/x:y/product-setup.run", 2101032, 7}));
  EXPECT_EQ(s.Path, "/media/x:y/product-setup.run");
  EXPECT_EQ(s.Offset, 2101032);
  EXPECT_EQ(s.Length, 7);
  for (const char* bad : {"", "12", "12:7", "12:7:", "x:7:/p", "-1:7:/p", "12:7x:/p", ":7:/p"})
    EXPECT_THROW(ParseSection(bad), EArchiveError) << bad;
}

}  // namespace
}  // namespace arv::test
