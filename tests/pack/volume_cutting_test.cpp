// Cutting an archive into volumes of at most MaxSize bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "archive_parser.h"
#include "pack/archive_writer.h"
#include "pack/pack_error.h"
#include "test_data.h"

namespace arv::pack::test {
namespace {

using TLevel = TCompressionLevel;
using TFiles = std::vector<std::pair<std::string, TBytes>>;

// Checks how archives are cut into volumes no larger than MaxSize, and how the writer fails when
// that is impossible. PackVolumes feeds named contents to a writer and calls Finish before taking
// the volumes; ExpectArchiveHolds parses them together and compares the result with the input.
// Exact limits are built from field sizes: 12 bytes of header plus the title, 12 plus the name for
// an entry, 4 for a block's size word, 4 for the word ending a section, and 16 for the marker
// naming the next volume.
std::vector<TBytes> PackVolumes(const TPackOptions& options, const TFiles& files) {
  TArchiveWriter writer(options);
  for (const auto& [name, bytes] : files) writer.Add(name, 0x2EAE53C0, bytes);
  writer.Finish();
  return writer.Volumes();
}

// Copies rather than casts because fields lie at unaligned offsets such as 4125. The caller must
// make sure that four bytes exist from offset on.
std::int32_t WordAt(const TBytes& bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);  // the tests run on little-endian machines
  return value;
}

// Files cut across volumes must come back whole and in the order they were added. The fatal check
// on the file count leaves this helper only; the calling test goes on.
void ExpectArchiveHolds(const std::vector<TBytes>& volumes, const TFiles& files, std::int64_t maxSize) {
  for (std::size_t i = 0; i < volumes.size(); ++i) EXPECT_LE(volumes[i].size(), maxSize) << "volume " << i + 1;
  auto archive = ParseArchive(volumes);  // also checks markers, block limits and that nothing is left over
  ASSERT_EQ(archive.Files.size(), files.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(archive.Files[i].Name, files[i].first);
    EXPECT_EQ(archive.Files[i].Content, files[i].second) << files[i].first;
    total += static_cast<std::int64_t>(files[i].second.size());
  }
  EXPECT_EQ(archive.Volumes[0].TotalSize, total);
}

// Every size from too small to roomy: each either packs into volumes that
// respect it, or fails with EPackError exactly when an entry cannot fit.
TEST(VolumeCutting, EverySizeAboveTheSmallestWorkingOneIsRespected) {
  const TFiles files = {{"C:\\a", TBytes{}},
                        {"C:\\bb", TBytes{1}},
                        {"C:\\ccc", RandomBytes(300)},
                        {"C:\\d\\long name.txt", Join(TextBytes(3000), RandomBytes(2500))},
                        {"C:\\e", TextBytes(500)}};
  // The first entry with the header, or the longest name after an empty
  // leading section, together with a section end word and a marker.
  const std::int64_t smallest = std::max<std::int64_t>(12 + 12 + 4 + 20, 8 + 12 + 18 + 20);
  // smallest is max(48, 58) = 58, where 18 is the length of "C:\d\long name.txt". Sizes 30 to 57
  // must therefore throw and 58 to 700 must pack, at both levels.
  for (TLevel level : {TLevel::clNone, TLevel::clDefault}) {
    for (std::int64_t maxSize = 30; maxSize <= 700; ++maxSize) {
      SCOPED_TRACE("MaxSize " + std::to_string(maxSize) + " level " + std::to_string(static_cast<int>(level)));
      TPackOptions options{.Level = level, .MaxSize = maxSize};
      if (maxSize < smallest) {
        EXPECT_THROW(PackVolumes(options, files), EPackError);
        continue;
      }
      ExpectArchiveHolds(PackVolumes(options, files), files, maxSize);
    }
  }
}

// Sizes around the one that ends a volume right after a full stored block.
TEST(VolumeCutting, LargeVolumesAroundTheBlockSizeAreRespected) {
  // Without compression the 70001 bytes of content just miss the limit of 70000, so that size
  // still cuts, while 100000 holds everything in one volume.
  const TFiles files = {{"C:\\x", TBytes{}}, {"C:\\mixed", Join(TextBytes(30000), RandomBytes(40000))}, {"C:\\y", {1}}};
  for (TLevel level : {TLevel::clNone, TLevel::clMax})
    for (std::int64_t maxSize : {16436, 16437, 16438, 16439, 16440, 16441, 16442, 20000, 33000, 70000, 100000}) {
      SCOPED_TRACE("MaxSize " + std::to_string(maxSize));
      ExpectArchiveHolds(PackVolumes(TPackOptions{.Level = level, .MaxSize = maxSize}, files), files, maxSize);
    }
}

TEST(VolumeCutting, AVolumeCanEndExactlyAfterAFullBlock) {
  const TFiles files = {{"C:\\r", RandomBytes(3 * 16384)}};
  // Header, entry, one full stored block, section end and marker: 12 + 16 + 16388 + 4 + 16 =
  // 16436, with nothing to spare. Noise is stored even at clMax, which the negative size word
  // shows.
  const std::int64_t maxSize = 12 + (12 + 4) + (4 + 16384) + 4 + 16;
  auto volumes = PackVolumes(TPackOptions{.Level = TLevel::clMax, .MaxSize = maxSize}, files);
  ExpectArchiveHolds(volumes, files, maxSize);
  EXPECT_EQ(volumes[0].size(), maxSize);
  auto archive = ParseArchive(volumes);
  ASSERT_EQ(archive.Volumes[0].Entries.at(0).Section.Blocks.size(), 1u);
  EXPECT_EQ(archive.Volumes[0].Entries[0].Section.Blocks[0].SizeWord, -16384);
  EXPECT_EQ(archive.Volumes[1].Leading->Blocks.at(0).SizeWord, -16384);
}

TEST(VolumeCutting, ARunWhoseStreamDoesNotFitIsCutIntoAShorterCompressedBlock) {
  const TFiles files = {{"C:\\t", TextBytes(40000)}};
  TBytes stream(compressBound(16384));
  uLongf packed = stream.size();
  ASSERT_EQ(compress2(stream.data(), &packed, files[0].second.data(), 16384, 6), Z_OK);
  // Leaves room for only half the stream of a full 16384-byte run, so the writer has to find a
  // shorter run whose stream fits instead of storing the few bytes that would.
  const std::int64_t maxSize = 12 + 16 + 4 + static_cast<std::int64_t>(packed) / 2 + 20;
  auto volumes = PackVolumes(TPackOptions{.MaxSize = maxSize}, files);
  ExpectArchiveHolds(volumes, files, maxSize);
  auto archive = ParseArchive(volumes);
  const auto& blocks = archive.Volumes[0].Entries.at(0).Section.Blocks;
  ASSERT_FALSE(blocks.empty());
  EXPECT_GT(blocks[0].SizeWord, 0) << "compressed, not stored";
  EXPECT_GT(blocks[0].Decoded.size(), static_cast<std::size_t>(blocks[0].SizeWord)) << "more than storing would hold";
  EXPECT_LT(blocks[0].Decoded.size(), 16384u);
}

TEST(VolumeCutting, AnEntryThatDoesNotFitStartsTheNextVolumeAfterAnEmptySection) {
  // After the first file there is room for the marker and a few bytes, not for the next entry.
  const TFiles files = {{"C:\\first", RandomBytes(100)}, {"C:\\second", RandomBytes(100)}};
  const std::int64_t afterFirst = 12 + (12 + 8) + (4 + 100) + 4;
  // afterFirst is 140, so the limit is 176. With 16 bytes kept for the marker, 20 remain, one
  // short of the 12 + 9 that the second entry takes before any data.
  const std::int64_t maxSize = afterFirst + 16 + 20;
  auto volumes = PackVolumes(TPackOptions{.Level = TLevel::clNone, .MaxSize = maxSize}, files);
  ExpectArchiveHolds(volumes, files, maxSize);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].size(), afterFirst + 16);
  EXPECT_EQ(std::string(volumes[0].end() - 12, volumes[0].end()), "NEXT:DISK002");
  // A later volume opens with a section that continues the file before it. Nothing is left of that
  // file here, so the end word 0 follows the tag at once.
  const TBytes emptySection = {'E', 'C', '2', 0, 0, 0, 0, 0};
  EXPECT_EQ(TBytes(volumes[1].begin(), volumes[1].begin() + 8), emptySection);
  EXPECT_EQ(WordAt(volumes[1], 8), 9);  // the second entry's name length
}

// A text file whose first 16 KiB, compressed, end the first volume, its last
// 4 KiB stored at the start of the second, then a second file and the end
// word: every field at its offset.
TEST(VolumeCutting, FileCutAfterItsFirstBlockThenASecondFileByteForByte) {
  // The first 5000 + 11384 = 16384 bytes are noise and spaces and compress; the last 4096 are
  // noise and get stored. The 5000 bytes of noise also keep packed above the 4177 that the check
  // on firstVolume needs.
  TBytes read = Join(Join(RandomBytes(5000, 7), TBytes(11384, ' ')), RandomBytes(4096, 8));
  TBytes ini = RandomBytes(100, 9);
  TBytes firstBlock(compressBound(16384));
  uLongf packed = firstBlock.size();
  ASSERT_EQ(compress2(firstBlock.data(), &packed, read.data(), 16384, 6), Z_OK);
  // The 68 bytes around the stream are 16 for the header with "Demo", 28 for the entry, 4 for the
  // size word, 4 for the section end and 16 for the marker.
  const std::int64_t firstVolume = 1068 - 1000 + static_cast<std::int64_t>(packed);
  ASSERT_GE(firstVolume, 4245) << "the second volume must fit too";

  TArchiveWriter writer(TPackOptions{.Title = "Demo", .MaxSize = firstVolume});
  writer.Add("C:\\DEMO\\READ.TXT", 0x2EAE53C0, read);
  writer.Add("C:\\DEMO\\A.INI", 0x2EAF4800, ini);
  writer.Finish();
  const auto& v = writer.Volumes();
  ASSERT_EQ(v.size(), 2u);

  ASSERT_EQ(v[0].size(), firstVolume);
  EXPECT_EQ(WordAt(v[0], 0), 4);
  EXPECT_EQ(std::string(v[0].begin() + 4, v[0].begin() + 8), "Demo");
  EXPECT_EQ(WordAt(v[0], 8), 20580);
  EXPECT_EQ(WordAt(v[0], 16), 16);
  EXPECT_EQ(std::string(v[0].begin() + 20, v[0].begin() + 36), "C:\\DEMO\\READ.TXT");
  EXPECT_EQ(WordAt(v[0], 36), 0x2EAE53C0);
  EXPECT_EQ(std::string(v[0].begin() + 40, v[0].begin() + 44), std::string("EC2\0", 4));
  EXPECT_EQ(WordAt(v[0], 44), static_cast<std::int32_t>(packed));
  EXPECT_TRUE(std::equal(firstBlock.begin(), firstBlock.begin() + packed, v[0].begin() + 48));
  EXPECT_EQ(WordAt(v[0], 48 + packed), 0);
  EXPECT_EQ(WordAt(v[0], 52 + packed), 12);
  EXPECT_EQ(std::string(v[0].begin() + 56 + packed, v[0].end()), "NEXT:DISK002");

  // The leading section takes 4 + 4 + 4096 + 4 bytes, the entry 25, its block 104, its section end
  // 4 and the closing word 4.
  ASSERT_EQ(v[1].size(), 4245u);
  EXPECT_EQ(std::string(v[1].begin(), v[1].begin() + 4), std::string("EC2\0", 4));
  EXPECT_EQ(WordAt(v[1], 4), -4096);
  EXPECT_TRUE(std::equal(read.begin() + 16384, read.end(), v[1].begin() + 8));
  EXPECT_EQ(WordAt(v[1], 4104), 0);
  EXPECT_EQ(WordAt(v[1], 4108), 13);
  EXPECT_EQ(std::string(v[1].begin() + 4112, v[1].begin() + 4125), "C:\\DEMO\\A.INI");
  EXPECT_EQ(WordAt(v[1], 4125), 0x2EAF4800);
  EXPECT_EQ(WordAt(v[1], 4133), -100);
  EXPECT_TRUE(std::equal(ini.begin(), ini.end(), v[1].begin() + 4137));
  EXPECT_EQ(WordAt(v[1], 4237), 0);
  // Stands where the next name length or marker length would be; 0 there ends the archive, while
  // the 0 before it ended the last section.
  EXPECT_EQ(WordAt(v[1], 4241), 0);
}

TEST(VolumeCutting, MarkersNumberVolumesWithThreeDigits) {
  const TFiles files = {{"C:\\n", RandomBytes(12000)}};
  auto volumes = PackVolumes(TPackOptions{.MaxSize = 1000}, files);
  ExpectArchiveHolds(volumes, files, 1000);
  // 12000 bytes of noise at 1000 per volume need at least 13 volumes. Index 8 is the ninth, whose
  // marker names the tenth.
  ASSERT_GE(volumes.size(), 10u);
  EXPECT_EQ(std::string(volumes[8].end() - 12, volumes[8].end()), "NEXT:DISK010");
}

TEST(VolumeCutting, FailsClearlyWhenTheSizeIsTooSmall) {
  // A 100-character title makes a header of 112 bytes, over 110. A 33-character name needs 45
  // bytes for its entry and 20 behind it, over 60 in whichever volume it falls. At 50, a
  // continuing volume holds 50 - 4 - 4 - 20 = 22 bytes of noise, so 999 volumes carry less than
  // 22000 of the 30000.
  struct TCase {
    std::string title;
    std::int64_t maxSize;
    TFiles files;
    std::string message;
  } cases[] = {
      {"", -1, {}, "cannot be negative"},
      {"", 15, {}, "cannot hold the archive header"},
      {std::string(100, 't'), 110, {}, "cannot hold the archive header"},
      {"", 60, {{"C:\\" + std::string(30, 'x'), {}}}, "volume 1 cannot hold the entry"},
      {"", 60, {{"C:\\a", RandomBytes(50)}, {"C:\\" + std::string(30, 'x'), {}}}, "cannot hold the entry"},
      {"", 50, {{"C:\\a", RandomBytes(30000)}}, "999 volumes"},
  };
  for (const auto& c : cases) {
    try {
      PackVolumes(TPackOptions{.Title = c.title, .MaxSize = c.maxSize}, c.files);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "no failure for MaxSize " << c.maxSize;
    } catch (const EPackError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace arv::pack::test
