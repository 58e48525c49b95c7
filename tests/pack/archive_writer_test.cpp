// The archive writer on one volume: header, entries, blocks, levels, the file-ID list and the manifest.
#include "pack/archive_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "archive_parser.h"
#include "pack/pack_error.h"
#include "pack/packer.h"
#include "pack/volume_output.h"
#include "test_data.h"

namespace arv::pack::test {
namespace {

using TLevel = TCompressionLevel;

// A writer built without a path keeps its volumes in memory. Reading them back through the strict
// parser means that callers also check the format, as a fault there throws and fails the test.
TParsedArchive PackInMemory(const TPackOptions& options,
                            const std::vector<std::pair<std::string, TBytes>>& files, std::int32_t stamp = 0x2EAE53C0) {
  TArchiveWriter writer(options);
  for (const auto& [name, bytes] : files) writer.Add(name, stamp, bytes);
  writer.Finish();
  return ParseArchive(writer.Volumes());
}

TEST(ArchiveWriter, WritesTheExactBytesOfASmallArchive) {
  TArchiveWriter writer(TPackOptions{.Title = "Demo", .Level = TLevel::clNone});
  writer.Add("C:\\A.TXT", 0x2EAE53C0, TBytes{'a', 'b', 'c'});
  writer.Finish();
  // The header's second number is the total size, 3 bytes. FD FF FF FF is -3, the size word of a
  // block stored as it is, and the zero word after "abc" ends the section. The parser is left out
  // here, so a mistake shared by writer and parser would still show.
  const TBytes expected = {
      4,    0,    0,    0,    'D', 'e', 'm',  'o', 3,   0,   0,   0,   0,   0,    0,    0,     // header
      8,    0,    0,    0,    'C', ':', '\\', 'A', '.', 'T', 'X', 'T',                        // name
      0xC0, 0x53, 0xAE, 0x2E,                                                                // stamp
      'E',  'C',  '2',  0,    0xFD, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0,  0,   0,   0,          // data section
      0,    0,    0,    0};                                                                  // end word
  ASSERT_EQ(writer.Volumes().size(), 1u);
  EXPECT_EQ(writer.Volumes()[0], expected);
}

TEST(ArchiveWriter, AnEmptyArchiveIsAHeaderAndTheEndWord) {
  TArchiveWriter writer(TPackOptions{});
  writer.Finish();
  // Four zero words: title length, total size, second value and end word.
  EXPECT_EQ(writer.Volumes().at(0), TBytes(16, 0));
}

TEST(ArchiveWriter, CutsFilesIntoBlocksOfAtMost16KiBAndTotalsTheirBytes) {
  // The sizes sit on both sides of the block limit: nothing, one byte, exactly one block, one byte
  // over, and a file of several blocks that mixes text and noise.
  std::vector<std::pair<std::string, TBytes>> files = {
      {"C:\\demo\\empty", {}},
      {"C:\\demo\\one", TBytes{42}},
      {"C:\\demo\\exact", TextBytes(16384)},
      {"C:\\demo\\over", RandomBytes(16385)},
      {"C:\\demo\\docs\\long.txt", Join(TextBytes(30000), RandomBytes(20000))},
  };
  auto archive = PackInMemory(TPackOptions{.Title = "Title"}, files);
  const auto& header = archive.Volumes.at(0);
  EXPECT_EQ(header.Title, "Title");
  EXPECT_EQ(header.TotalSize, 0 + 1 + 16384 + 16385 + 50000);
  EXPECT_EQ(header.SecondValue, 0);
  ASSERT_EQ(archive.Files.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(archive.Files[i].Name, files[i].first);
    EXPECT_EQ(archive.Files[i].Stamp, 0x2EAE53C0);
    EXPECT_EQ(archive.Files[i].Content, files[i].second) << files[i].first;
    const auto& blocks = header.Entries[i].Section.Blocks;
    // Rounds up: 0 bytes give no block, 16384 give one, 16385 give two and 50000 give four. The
    // loop below compares b + 1 with the count because subtracting 1 from an empty file's count of
    // zero would wrap.
    EXPECT_EQ(blocks.size(), (files[i].second.size() + 16383) / 16384) << files[i].first;
    // Input is cut every 16,384 bytes, so every block but the last holds a full one.
    for (std::size_t b = 0; b + 1 < blocks.size(); ++b) EXPECT_EQ(blocks[b].Decoded.size(), 16384u);
  }
}

// A writer level paired with the zlib level it must act as.
struct TLevelCase {
  TLevel level;
  int zlibLevel;  // 0: stores
};

class CompressionLevel : public testing::TestWithParam<TLevelCase> {};

// The text is cut into blocks of 16384, 16384 and 7232 bytes, and each is compared with what zlib
// makes of the same slice. The noise and the single byte cannot shrink, so they must come out
// stored at all four levels.
TEST_P(CompressionLevel, CompressesAtItsZlibLevelAndStoresWhatDoesNotShrink) {
  auto [level, zlibLevel] = GetParam();
  TBytes text = TextBytes(40000);
  auto archive =
      PackInMemory(TPackOptions{.Level = level}, {{"C:\\text", text}, {"C:\\noise", RandomBytes(20000)}, {"C:\\b", {7}}});
  const auto& entries = archive.Volumes.at(0).Entries;
  // Where the current block starts in the text; it advances by decoded bytes, not by stored ones.
  std::size_t offset = 0;
  for (const auto& block : entries.at(0).Section.Blocks) {
    std::size_t n = block.Decoded.size();
    if (zlibLevel == 0) {
      EXPECT_EQ(block.SizeWord, -static_cast<std::int32_t>(n));
    } else {
      // The same bytes zlib's one-shot call gives at that level: the level mapping is right.
      TBytes expected(compressBound(n));
      // Holds the buffer's capacity going in and the compressed length coming out.
      uLongf size = expected.size();
      ASSERT_EQ(compress2(expected.data(), &size, text.data() + offset, n, zlibLevel), Z_OK);
      expected.resize(size);
      EXPECT_EQ(block.SizeWord, static_cast<std::int32_t>(size));
      EXPECT_EQ(block.Payload, expected);
    }
    offset += n;
  }
  // A negative size word marks a stored block. For the one-byte file, zlib's own header and
  // checksum already take more than the byte itself.
  for (const auto& entry : {entries.at(1), entries.at(2)})
    for (const auto& block : entry.Section.Blocks) EXPECT_LT(block.SizeWord, 0) << entry.Name;
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressionLevel,
                         testing::Values(TLevelCase{TLevel::clNone, 0}, TLevelCase{TLevel::clFastest, 1},
                                         TLevelCase{TLevel::clDefault, 6}, TLevelCase{TLevel::clMax, 9}));

// The list has a fixed entry name and a stamp of its own. It must be added ahead of the files and
// must not spill into a second volume; the cases below try each rule in turn.
TEST(ArchiveWriter, TheFileIdListComesFirstAndWholeInTheFirstVolume) {
  TArchiveWriter writer(TPackOptions{});
  writer.AddFileList("the list", static_cast<std::int32_t>(0xF0000000u));
  writer.Add("C:\\d\\a.txt", 0x2EAE53C0, TBytes(5, 'x'));
  writer.Finish();
  auto archive = ParseArchive(writer.Volumes());
  // 5 is the size of a.txt alone; counting the eight bytes of the list would give 13.
  EXPECT_EQ(archive.Volumes[0].TotalSize, 5) << "the list is never restored, so it is not in the total";
  ASSERT_EQ(archive.Files.size(), 2u);
  EXPECT_EQ(archive.Files[0].Name, "FILE:LIST");
  EXPECT_EQ(std::string(archive.Files[0].Content.begin(), archive.Files[0].Content.end()), "the list");
  EXPECT_EQ(archive.Files[0].Stamp, static_cast<std::int32_t>(0xF0000000u));
  // Without a call to AddFileList the archive has no such entry.
  EXPECT_EQ(PackInMemory(TPackOptions{}, {{"C:\\a", {1}}}).Find("FILE:LIST"), nullptr);

  // One file already added is enough to make the list come too late.
  TArchiveWriter late(TPackOptions{});
  late.Add("C:\\a", 0, TBytes{1});
  EXPECT_THROW(late.AddFileList("x", 0), EPackError);

  // A list that would run into a second volume could not be read before the files.
  TArchiveWriter small(TPackOptions{.Level = TLevel::clNone, .MaxSize = 200});
  // Caught by hand rather than with EXPECT_THROW, so that the message can be checked too: another
  // refusal would also be an EPackError. The 300 stored bytes cannot fit in a volume of 200.
  try {
    small.AddFileList(std::string(300, 'l'), 0);
    ADD_FAILURE() << "a list cut over two volumes was accepted";
  } catch (const EPackError& e) {
    EXPECT_NE(std::string(e.what()).find("must fit in the first volume"), std::string::npos) << e.what();
  }
}

// An empty name would write a zero length word, which reads as the end of the archive. A name that
// begins with "NEXT:DISK" is taken for a continuation marker whatever follows, hence
// "NEXT:DISKette", and "FILE:LIST" belongs to the list.
TEST(ArchiveWriter, RefusesNamesTheReaderWouldMisread) {
  for (std::string name : {"", "NEXT:DISK002", "NEXT:DISKette", "FILE:LIST"}) {
    TArchiveWriter writer(TPackOptions{});
    EXPECT_THROW(writer.Add(name, 0, TBytes{}), EPackError) << name;
  }
}

// Volume 1 keeps the path as given. Later numbers replace what follows the last dot of the file
// name, or are appended if it has none; a dot in a folder name, as in "dir.x/setup", does not
// count.
TEST(VolumePath, ReplacesTheLastComponentsExtension) {
  struct TCase {
    std::string first;
    int number;
    std::string expected;
  } cases[] = {
      {"setup.arv", 1, "setup.arv"},       {"setup.arv", 2, "setup.002"},
      {"out/setup.arv", 10, "out/setup.010"}, {"a.b.c", 999, "a.b.999"},
      {"dir.x/setup", 2, "dir.x/setup.002"}, {"setup", 3, "setup.003"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberedVolumePath(c.first, c.number), c.expected) << c.first << " " << c.number;
  // 1000 does not fit in the three digits of a volume's extension.
  EXPECT_THROW(NumberedVolumePath("setup.arv", 1000), EPackError);
  EXPECT_THROW(NumberedVolumePath("setup.002", 2), EPackError) << "volume 2 would overwrite volume 1";
}

// Gives each test an empty folder on disk. The process id and the test's name are in the folder's
// name, so that tests running at the same time do not share one.
class ArchiveFiles : public testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           ("arv_pack_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left behind.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }
  // Counts what lies directly in the folder, whatever its kind, so source files a test puts there
  // are included.
  std::size_t FileCount() const {
    return std::distance(std::filesystem::directory_iterator(FDir), std::filesystem::directory_iterator());
  }
  std::filesystem::path FDir;
};

// The same options and data go to a writer with a path and to one without. The paths Finish
// returns must list the volumes in order, and their bytes must match those in memory. The 20000
// random bytes do not compress, which is what takes the archive to three volumes of at most 9000.
TEST_F(ArchiveFiles, VolumesOnDiskMatchTheArchiveInMemory) {
  TPackOptions options{.Title = "Files", .MaxSize = 9000};
  TBytes data = Join(RandomBytes(20000), TextBytes(5000));
  TArchiveWriter onDisk(Path("setup.arv"), options);
  TArchiveWriter inMemory(options);
  for (auto* writer : {&onDisk, &inMemory}) writer->Add("C:\\x\\data.bin", 0x2EAE53C0, data);
  auto paths = onDisk.Finish();
  inMemory.Finish();
  ASSERT_EQ(paths, (std::vector<std::string>{Path("setup.arv"), Path("setup.002"), Path("setup.003")}));
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadFileBytes(paths[i]), inMemory.Volumes()[i]) << paths[i];
}

// Two ways to end without a complete archive: a writer destroyed before Finish, and a Pack call
// that throws.
TEST_F(ArchiveFiles, AnUnfinishedOrFailedArchiveLeavesNoVolumes) {
  {
    TArchiveWriter writer(Path("setup.arv"), TPackOptions{.MaxSize = 100});
    writer.Add("C:\\a", 0, RandomBytes(500));
    // Shows that volumes really were on disk before the writer went; otherwise the count of zero
    // afterwards would prove nothing.
    EXPECT_GT(FileCount(), 1u);
  }
  EXPECT_EQ(FileCount(), 0u);

  TBytes big = RandomBytes(1000);
  std::string source = Path("big.bin");
  std::FILE* f = std::fopen(source.c_str(), "wb");
  std::fwrite(big.data(), 1, big.size(), f);
  std::fclose(f);
  // The first item can be cut over volumes, but the second has a name of 203 bytes and a volume
  // holds 150.
  std::vector<TPackItem> items = {{"C:\\big.bin", source, 0, 1000},
                                  {"C:\\" + std::string(200, 'n'), source, 0, 1000}};  // too long for a volume
  EXPECT_THROW(Pack(Path("setup.arv"), items, TPackOptions{.MaxSize = 150}), EPackError);
  EXPECT_EQ(FileCount(), 1u) << "only the source is left";
}

// A folder, a file and a link go in. All three appear in the manifest, but only the file gets an
// entry of its own.
TEST_F(ArchiveFiles, PackWritesTheManifestOfTheTreeFirst) {
  std::string source = Path("src.bin");
  TBytes bytes = RandomBytes(40000);
  std::FILE* f = std::fopen(source.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  TPackItem dir{"C:\\d", Path("."), 0x2EAE53C0, 0, TItemKind::Directory, 0700, "", "d"};
  // The name in the archive and the path in the manifest differ on purpose: the manifest must keep
  // the Japanese name that the archive name replaces with underscores.
  TPackItem file{"C:\\d\\__.bin", source, 0x2EAE53C0, 40000, TItemKind::File, 0755, "", "d/日本.bin"};
  // Has the latest stamp of the three, and the list must take it over even though a link has no
  // entry.
  TPackItem link{"C:\\d\\l", "", 0x2EAF4800, 0, TItemKind::Link, 0777, "__.bin", "d/l"};
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  Pack(Path("m.arv"), {dir, file, link}, TPackOptions{.SaveFileID = true},
       [&](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); });
  auto archive = ParseArchive({ReadFileBytes(Path("m.arv"))});
  ASSERT_EQ(archive.Files.size(), 2u) << "the list and the one file";
  EXPECT_EQ(archive.Files[0].Name, "FILE:LIST");
  EXPECT_EQ(archive.Files[0].Stamp, 0x2EAF4800) << "the newest stamp of the items";
  auto manifest = ParseManifest(std::string(archive.Files[0].Content.begin(), archive.Files[0].Content.end()));
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->size(), 3u);
  // The manifest keeps the order of the items: folder, file, link.
  EXPECT_EQ((*manifest)[0].Mode, 0700u);
  EXPECT_EQ((*manifest)[1].Path, "d/日本.bin");
  EXPECT_EQ((*manifest)[1].Size, 40000);
  EXPECT_EQ((*manifest)[1].Digest, DigestOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  EXPECT_EQ((*manifest)[2].LinkTarget, "__.bin");
  // Two passes over the bytes: the digests, then the entries.
  EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{80000}, std::int64_t{80000}));

  // A file that changes between the passes would not match its digest.
  bool changed = false;
  // At 40000 bytes done the first pass has just read the whole file. Its first byte is then
  // overwritten in place, so the size stays the same and only the digest can reveal the change.
  // The flag keeps this to one write.
  EXPECT_THROW(Pack(Path("changed.arv"), {file}, TPackOptions{.SaveFileID = true},
                    [&](std::int64_t done, std::int64_t) {
                      if (done == 40000 && !changed) {
                        changed = true;
                        std::FILE* g = std::fopen(source.c_str(), "r+b");
                        std::fputc('!', g);
                        std::fclose(g);
                      }
                    }),
               EPackError);
  EXPECT_FALSE(std::filesystem::exists(Path("changed.arv")));
}

// The sizes add up to 2147483648, one more than a signed 32-bit total can hold. The sources do not
// exist, so trying to read one first would end in a different message, and the text checked below
// would not be found.
TEST_F(ArchiveFiles, AProductTooLargeForTheHeaderIsRefusedBeforeAnythingIsRead) {
  std::vector<TPackItem> items = {{"C:\\a", Path("not-there"), 0, 2'000'000'000},
                                  {"C:\\b", Path("not-there"), 0, 147'483'648}};
  try {
    Pack(Path("big.arv"), items, TPackOptions{});
    ADD_FAILURE() << "accepted";
  } catch (const EPackError& e) {
    EXPECT_NE(std::string(e.what()).find("2147483648 bytes, more than 2147483647"), std::string::npos) << e.what();
  }
  EXPECT_EQ(FileCount(), 0u);
}

// One source is packed under two names, 80000 bytes in all. No manifest is asked for, so the bytes
// are counted once, not twice as in a run that also takes digests.
TEST_F(ArchiveFiles, PackReportsProgressUpToTheTotal) {
  std::string source = Path("src.bin");
  TBytes bytes = TextBytes(40000);
  std::FILE* f = std::fopen(source.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  Pack(Path("out.arv"), {{"C:\\a", source, 0, 40000}, {"C:\\b", source, 0, 40000}}, TPackOptions{},
       [&](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); });
  ASSERT_FALSE(reports.empty());
  // Strictly greater: a report that repeats the last figure fails as well as one that goes back.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
  EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{80000}, std::int64_t{80000}));
}

// Compressing on several threads gives the archive that adding the files one
// by one on one thread gives, byte for byte: at every level, in one volume and
// in volumes small enough that blocks are cut to fit what is left of one.
TEST_F(ArchiveFiles, TheArchiveIsTheSameWhateverTheNumberOfThreads) {
  // Covers a file without blocks, one far below a block, one of exactly a block, and data that
  // compresses well, not at all, or by turns within one file.
  struct Source {
    const char* name;
    TBytes bytes;
  } sources[] = {
      {"empty", {}},
      {"tiny", TextBytes(7)},
      {"text", TextBytes(50000)},
      {"random", RandomBytes(40000, 3)},
      {"mixed", Join(Join(TextBytes(20000), RandomBytes(16384, 4)), TextBytes(33000))},
      {"block", TextBytes(16384)},
  };
  std::vector<TPackItem> items;
  for (const auto& s : sources) {
    std::string path = Path(s.name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An empty vector may have a null data pointer, which should not be handed to fwrite; the file
    // itself is still created.
    if (!s.bytes.empty()) std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
    std::fclose(f);
    items.push_back({std::string("C:\\p\\") + s.name, path, 0x2EAE53C0, static_cast<std::int64_t>(s.bytes.size())});
  }
  // Placed in the middle so that positions in items and positions among the files differ from here
  // on.
  items.insert(items.begin() + 2, TPackItem{"C:\\p", "", 0, 0, TItemKind::Directory});  // not a file: no entry

  for (TCompressionLevel level : {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                                  TCompressionLevel::clDefault, TCompressionLevel::clMax})
    for (std::int64_t maxSize : {0, 7000, 20011}) {
      TPackOptions options{.Title = "T", .Level = level, .MaxSize = maxSize};
      // The reference for this level and volume size: files added singly, with the folder skipped
      // by hand.
      TArchiveWriter oneByOne(options);
      for (const auto& item : items)
        if (item.Kind == TItemKind::File) oneByOne.Add(item);
      oneByOne.Finish();
      // One thread is included because AddFiles must match the reference even when nothing runs
      // side by side.
      for (int threads : {1, 2, 5}) {
        options.Threads = threads;
        TArchiveWriter shared(options);
        std::vector<std::size_t> added;
        shared.AddFiles(items, [&](std::size_t i, const TDigest&) { added.push_back(i); });
        shared.Finish();
        // The callback is given positions in items, so 2, the folder, is missing. The files must
        // be reported in item order, however the threads happen to finish.
        EXPECT_EQ(added, (std::vector<std::size_t>{0, 1, 3, 4, 5, 6}));
        EXPECT_EQ(shared.Volumes(), oneByOne.Volumes())
            << "level " << static_cast<int>(level) << ", volumes of " << maxSize << ", " << threads << " threads";
      }
    }
}

}  // namespace
}  // namespace arv::pack::test
