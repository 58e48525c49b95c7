// Items kept in a spool file: every field back, in order, as often as asked,
// and nothing left in the temporary directory.
#include "pack/item_spool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive_parser.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "env_setting.h"
#include "temp_dir.h"

namespace arv::pack::test {
namespace {

// The system's temporary directory, moved for the test's life.
class TTemporaryDirectoryAt {
 public:
  explicit TTemporaryDirectoryAt(const std::string& path)
      : FTmpDir("TMPDIR", path.c_str()), FTmp("TMP", path.c_str()), FTemp("TEMP", path.c_str()) {}

 private:
  arv::test::TEnvSetting FTmpDir, FTmp, FTemp;
};

bool Empty(const std::string& folder) { return std::filesystem::is_empty(folder); }

void ExpectSame(const TPackItem& a, const TPackItem& b, std::size_t index) {
  SCOPED_TRACE("item " + std::to_string(index));
  EXPECT_EQ(a.StoredName, b.StoredName);
  EXPECT_EQ(a.SourcePath, b.SourcePath);
  EXPECT_EQ(a.Stamp, b.Stamp);
  EXPECT_EQ(a.Size, b.Size);
  EXPECT_EQ(a.Kind, b.Kind);
  EXPECT_EQ(a.Mode, b.Mode);
  EXPECT_EQ(a.LinkTarget, b.LinkTarget);
  EXPECT_EQ(a.RelativePath, b.RelativePath);
  EXPECT_EQ(a.Time, b.Time);
  EXPECT_EQ(a.Shared, b.Shared);
}

TEST(ItemSpool, GivesBackEveryFieldInOrderAsOftenAsAsked) {
  arv::test::TTempDir temp;
  std::vector<TPackItem> items = {
      {"C:\\a", "/src/a", 0x2EAE53C0, 0, TItemKind::Directory, 0700, "", "a", platform::TFileTime(-5, 999999999)},
      {"C:\\a\\l", "/src/a/l", 0x00210000, 0, TItemKind::Link, 0777, "../b\tc", "a/l"},
      {"C:\\a\\f", "/src/a/f", -1, 1LL << 40, TItemKind::File, 04755, "", "a/f\n\xE9", std::nullopt,
       platform::TFileIdentity{~0ULL, 42}},
      {"C:\\a\\h", "/src/a/h", 7, 3, TItemKind::HardLink, 0600, "a/f\n\xE9", "a/h"},
      {"", "", 0, 0},
  };
  // Names longer than the spool's reads, and enough items that they span many.
  items.push_back({"C:\\" + std::string(300 * 1024, 'n'), "/src/long", 1, 2, TItemKind::File, 0644, "", "long"});
  for (int i = 0; i < 20000; ++i)
    items.push_back({"C:\\f" + std::to_string(i), "/src/f" + std::to_string(i), i, i, TItemKind::File, 0644, "",
                     "f" + std::to_string(i), platform::TFileTime(i, static_cast<std::uint32_t>(i))});
  // Where no temporary file can be made, the spool keeps the items in memory.
  for (std::string place : {temp.path(), temp / "not-there"}) {
    SCOPED_TRACE("temporary directory " + place);
    TTemporaryDirectoryAt moved(place);
    {
      TItemSpool spool;
      for (const auto& item : items) spool.Add(item);
      EXPECT_EQ(spool.Size(), items.size());
      for (int pass = 0; pass < 2; ++pass) {
        std::size_t seen = 0;
        spool.ForEach([&](std::size_t index, const TPackItem& item) {
          ASSERT_EQ(index, seen);
          ExpectSame(item, items[index], index);
          ++seen;
        });
        EXPECT_EQ(seen, items.size());
      }
    }
    EXPECT_TRUE(Empty(temp.path())) << "the spool and its folder are gone";
  }
}

// Hard links too: without a manifest each of their names is an entry with the
// file's bytes, with one only the first name is.
TEST(ItemSpool, PacksTheSameArchiveAsTheItemsInMemory) {
  arv::test::TTempDir temp;
  std::filesystem::create_directories(temp / "src/d/e");
  for (std::string name : {"d/a.txt", "d/b.txt", "d/e/a.txt"})
    arv::test::WriteText(temp / ("src/" + name), name + std::string(20000, 'x'));
  std::filesystem::create_hard_link(temp / "src/d/b.txt", temp / "src/d/e/c.txt");
  std::vector<TPackItem> items = CollectItems({temp / "src/d"}, {});
  TItemSpool spool;
  CollectItems({temp / "src/d"}, {}, [&](TPackItem&& item) { spool.Add(item); });
  ASSERT_EQ(spool.Size(), items.size());
  EXPECT_EQ(FindDuplicateNameParts(spool).size(), 1u) << "a.txt twice";
  const bool linked = std::any_of(items.begin(), items.end(), [](const TPackItem& i) {
    return i.Kind == TItemKind::HardLink;
  });
  for (bool manifest : {false, true}) {
    TPackOptions options{.SaveFileID = manifest};
    Pack(temp / "memory.arv", items, options);
    Pack(temp / "spool.arv", spool, options);
    TBytes bytes = ReadFileBytes(temp / "spool.arv");
    EXPECT_EQ(ReadFileBytes(temp / "memory.arv"), bytes);
    auto archive = ParseArchive({bytes});
    const TParsedFile* copy = archive.Find("C:\\d\\e\\c.txt");
    if (manifest && linked) {
      EXPECT_EQ(copy, nullptr) << "a hard link has no entry of its own";
    } else {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(std::string(copy->Content.begin(), copy->Content.end()), "d/b.txt" + std::string(20000, 'x'));
    }
  }
}

}  // namespace
}  // namespace arv::pack::test
