// Finding files to pack: walk order, stored names, stamps, refusals, duplicates.
#include "pack/file_collector.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>

#include "base/platform.h"
#include "pack/pack_error.h"
#include "temp_dir.h"

namespace arv::pack::test {
namespace {

namespace fs = std::filesystem;

// Takes the fields as wall-clock time in the machine's own zone, so a stamp expected in local time
// holds wherever the tests run.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  // struct tm counts years from 1900 and months from 0, so May 2003 goes in as 103 and 4.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return platform::FromLocalTime(t).value();
}

// GoogleTest builds a new fixture object for every test, so a test starts with no warnings
// gathered. Within one test they pile up over all calls to Collect, so a test that collects in a
// loop and counts warnings has to clear them each round.
class FileCollector : public testing::Test {
 protected:
  // Creates the parent folders as needed and returns the path as the plain string Collect takes,
  // so a test can pass it on or compare against it. The default content makes a file of one byte.
  std::string Make(const std::string& relative, const std::string& content = "x") {
    std::string path = Path(relative);
    fs::path native(std::u8string(path.begin(), path.end()));  // UTF-8 on every system, not the ANSI code page
    fs::create_directories(native.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a test collects it or sets its time. Binary mode keeps the bytes as given.
    std::ofstream(native, std::ios::binary) << content;
    return path;
  }
  std::string Path(const std::string& relative) const { return FTmp / relative; }

  std::vector<TPackItem> Collect(const std::vector<std::string>& paths) {
    return CollectItems(paths, [this](const std::string& message) { FWarnings.push_back(message); });
  }
  static std::vector<std::string> Names(const std::vector<TPackItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.StoredName);
    return names;
  }

  arv::test::TTempDir FTmp;
  std::vector<std::string> FWarnings;
};

// Byte order puts capitals before small letters: "Docs2" (D is 0x44) comes before "b.txt" (0x62),
// and that before "docs" (0x64). A folder's own item comes before those of its contents.
TEST_F(FileCollector, WalksFoldersInByteOrderKeepingFoldersLinksAndModes) {
#ifdef _WIN32
  GTEST_SKIP() << "links, permission bits and pipes are made on Linux";
#else
  Make("examples/demo/docs/a.txt", "alpha");
  Make("examples/demo/b.txt");
  Make("examples/demo/Docs2/c.txt");
  fs::create_directories(Path("examples/demo/z-empty"));
  // The target is relative to the link's own folder. The item must carry this text as written, not
  // the path it resolves to.
  fs::create_symlink("../b.txt", Path("examples/demo/docs/link"));
  ::chmod(Path("examples/demo/b.txt").c_str(), 0750);
  ::chmod(Path("examples/demo/z-empty").c_str(), 0700);
  ::mkfifo(Path("examples/demo/pipe").c_str(), 0600);

  auto items = Collect({Path("examples/demo")});
  struct Want {
    TItemKind kind;
    const char* stored;
    const char* relative;
  } want[] = {
      {TItemKind::Directory, "C:\\demo", "demo"},
      {TItemKind::Directory, "C:\\demo\\Docs2", "demo/Docs2"},
      {TItemKind::File, "C:\\demo\\Docs2\\c.txt", "demo/Docs2/c.txt"},
      {TItemKind::File, "C:\\demo\\b.txt", "demo/b.txt"},
      {TItemKind::Directory, "C:\\demo\\docs", "demo/docs"},
      {TItemKind::File, "C:\\demo\\docs\\a.txt", "demo/docs/a.txt"},
      {TItemKind::Link, "C:\\demo\\docs\\link", "demo/docs/link"},
      {TItemKind::Directory, "C:\\demo\\z-empty", "demo/z-empty"},
  };
  // Fatal on purpose: the loop and the fixed indices below would read past the end of a shorter
  // list.
  ASSERT_EQ(items.size(), std::size(want)) << testing::PrintToString(Names(items));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Kind, want[i].kind) << want[i].relative;
    EXPECT_EQ(items[i].StoredName, want[i].stored);
    EXPECT_EQ(items[i].RelativePath, want[i].relative);
  }
  // The indices follow the rows of the table above: 3 is b.txt, 5 is a.txt with the five bytes of
  // "alpha", 6 is the link and 7 is the empty folder. Adding a row means renumbering them.
  EXPECT_EQ(items[5].SourcePath, Path("examples/demo/docs/a.txt"));
  EXPECT_EQ(items[5].Size, 5);
  EXPECT_EQ(items[3].Mode, 0750u);
  EXPECT_EQ(items[7].Mode, 0700u);
  EXPECT_EQ(items[6].LinkTarget, "../b.txt");
  EXPECT_EQ(items[6].Size, 0);
  // The pipe has no row in the table and must account for the one warning; the link and the empty
  // folder pass without any.
  ASSERT_EQ(FWarnings.size(), 1u);
  EXPECT_NE(FWarnings[0].find("pipe"), std::string::npos) << FWarnings[0];

  // The same folder spelt differently names the same items.
  for (const auto& spelling : {Path("examples/demo/"), Path("examples/demo/."), Path("examples/./demo/docs/..")})
    EXPECT_EQ(Names(Collect({spelling})), Names(items)) << spelling;
#endif
}

// A lone file loses the folders above it, so x/readme.txt lands directly under C:\, while a folder
// given as an argument keeps its own name as the top level.
TEST_F(FileCollector, AFileGivenAloneIsStoredUnderItsOwnName) {
  Make("x/readme.txt");
  Make("y/other.bin");
  EXPECT_EQ(Names(Collect({Path("x/readme.txt"), Path("y")})),
            (std::vector<std::string>{"C:\\readme.txt", "C:\\y", "C:\\y\\other.bin"}));
}

// Unlike Collect, which would put "app" in front, CollectFolderContents leaves the given folder's
// name out of both the stored and the relative names, and gives it no item. A path to a file is
// refused.
TEST_F(FileCollector, AProductFolderIsItsOwnRoot) {
  Make("app/bin/tool");
  fs::create_directories(Path("app/empty"));
  auto items = CollectFolderContents(Path("app"), {});
  EXPECT_EQ(Names(items), (std::vector<std::string>{"C:\\bin", "C:\\bin\\tool", "C:\\empty"}));
  EXPECT_EQ(items[1].RelativePath, "bin/tool");
  EXPECT_THROW(CollectFolderContents(Path("app/bin/tool"), {}), EPackError);
}

TEST_F(FileCollector, NamesAreStoredInWindows1252AndKeptExactlyBesideIt) {
  Make("w/résumé €.txt");
  Make("w/日本/ファイル.txt");
  auto items = Collect({Path("w")});
  ASSERT_EQ(items.size(), 4u);
  // In Windows-1252 é is the single byte E9 and € is 80. A hex escape runs on for as long as hex
  // digits follow, so these work because an "s", a space and a dot come next.
  EXPECT_EQ(items[1].StoredName, "C:\\w\\r\xE9sum\xE9 \x80.txt");
  EXPECT_EQ(items[1].RelativePath, "w/résumé €.txt");
  // One underscore stands for one character, not for one UTF-8 byte: two for the folder's name,
  // four for the file's.
  EXPECT_EQ(items[3].StoredName, "C:\\w\\__\\____.txt");
  EXPECT_EQ(items[3].RelativePath, "w/日本/ファイル.txt");
  ASSERT_EQ(FWarnings.size(), 1u) << "one warning, for the file: the folder has no entry of its own";
  EXPECT_NE(FWarnings[0].find("cannot be written in Windows-1252"), std::string::npos) << FWarnings[0];
  EXPECT_NE(FWarnings[0].find("ファイル.txt"), std::string::npos) << FWarnings[0];
}

// Any name Linux allows is packed: what a stored name cannot carry gets a
// stand-in there, with a warning naming the file, and the item keeps the
// exact name for the manifest.
TEST_F(FileCollector, NamesAStoredNameCannotCarryGetAStandIn) {
  // Placed ahead of the skip, so a missing path is checked on Windows as well.
  EXPECT_THROW(Collect({Path("missing")}), EPackError);
  ARV_SKIP_ON_WINDOWS("Windows file names cannot hold these characters");
  // The reason is the text the warning must contain; an empty one means no warning at all. The
  // lone byte E9 is not valid UTF-8 and still gets a single underscore, and the name of 255
  // characters must come through uncut.
  struct TCase {
    std::string name, stored, reason;
  } cases[] = {{"back\\slash", "back_slash", "a backslash"},
               {"co:lon", "co_lon", "a colon"},
               {"new\nline", "new_line", "the control character 0x0A"},
               {"tab\there", "tab_here", "the control character 0x09"},
               {"latin1-\xE9", "latin1-_", "cannot be written in Windows-1252"},
               {std::string(255, 'n'), std::string(255, 'n'), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Without this the previous case's file would still be in the folder, and the count of two
    // items (the folder and its one file) would fail.
    fs::remove_all(Path("odd"));
    FWarnings.clear();
    Make("odd/" + c.name);
    auto items = Collect({Path("odd")});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].StoredName, "C:\\odd\\" + c.stored);
    EXPECT_EQ(items[1].RelativePath, "odd/" + c.name);
    if (c.reason.empty()) {
      EXPECT_TRUE(FWarnings.empty());
      continue;
    }
    ASSERT_EQ(FWarnings.size(), 1u);
    EXPECT_NE(FWarnings[0].find(c.reason), std::string::npos) << FWarnings[0];
    EXPECT_NE(FWarnings[0].find(Path("odd/" + c.name)), std::string::npos) << FWarnings[0];
    EXPECT_NE(FWarnings[0].find("only the archive's manifest keeps the exact name"), std::string::npos);
  }
}

// A source file "aux.c" is an ordinary file here; the Windows build would
// refuse to restore it, so the writer says so and packs it all the same.
TEST_F(FileCollector, WarnsOfNamesThatWindowsRefuses) {
  ARV_SKIP_ON_WINDOWS("Windows cannot make such files");
  Make("src/aux.c");
  // The reserved name belongs to the folder here. The folder and the file in it bring one warning
  // between them, which keeps the total at three.
  Make("src/lpt1/notes");
  Make("src/trailing.");
  Make("src/plain.c");
  auto items = Collect({Path("src")});
  EXPECT_EQ(Names(items), (std::vector<std::string>{"C:\\src", "C:\\src\\aux.c", "C:\\src\\lpt1",
                                                    "C:\\src\\lpt1\\notes", "C:\\src\\plain.c",
                                                    "C:\\src\\trailing."}));
  ASSERT_EQ(FWarnings.size(), 3u);
  EXPECT_EQ(FWarnings[0], "\"" + Path("src/aux.c") +
                              "\" is stored as \"C:\\src\\aux.c\", which the Windows build refuses to restore: "
                              "\"aux.c\" names a device on Windows");
  EXPECT_NE(FWarnings[1].find("\"lpt1\" names a device"), std::string::npos) << FWarnings[1];
  EXPECT_NE(FWarnings[2].find("\"trailing.\" ends in a dot"), std::string::npos) << FWarnings[2];
}

TEST_F(FileCollector, StampsAreTheModificationTimesInLocalTime) {
  std::string path = Make("s/stamped.txt");
  // The stamp is in the DOS format, date in the high half. 0x2EAE is 23 * 512 + 5 * 32 + 14: 23
  // years after 1980, month 5, day 14. 0x53C0 is 10 * 2048 + 30 * 32 + 0: 10:30 and no seconds.
  // Seconds are stored halved, so 10:30:01 gives the same stamp. 0x00210000 is midnight on 1
  // January 1980.
  struct TCase {
    std::time_t mtime;
    std::int32_t stamp;
    bool warned;
  } cases[] = {
      {LocalTime(2003, 5, 14, 10, 30, 0), 0x2EAE53C0, false},
      {LocalTime(2003, 5, 14, 10, 30, 1), 0x2EAE53C0, false},  // two-second steps
      {LocalTime(1975, 6, 1, 12, 0, 0), 0x00210000, true},    // before 1980: the earliest stamp
  };
  for (const auto& c : cases) {
    arv::test::SetModifiedTime(path, c.mtime);
    FWarnings.clear();
    auto items = Collect({path});
    EXPECT_EQ(items.at(0).Stamp, c.stamp);
    EXPECT_EQ(FWarnings.size(), c.warned ? 1u : 0u);
  }
}

TEST(DuplicateNameParts, GroupsEntriesThatWouldLandOnTheSameFile) {
  std::vector<TPackItem> items = {{"C:\\a\\x.txt", "", 0, 0},
                                  {"C:\\c\\y.txt", "", 0, 0},
                                  {"C:\\b\\x.txt", "", 0, 0},
                                  {"C:\\x.txt", "", 0, 0},
                                  {"C:\\X.TXT", "", 0, 0}};
  // However many passes the hashes take.
  for (std::size_t perPass : {kHashesPerPass, std::size_t{1}, std::size_t{2}}) {
    // Small values of perPass force the search to go over the items several times, and the group
    // must come out the same. With false as the second argument "X.TXT" stays out of the "x.txt"
    // group; "y.txt" occurs once and forms none. The stored names keep the order of the items.
    auto duplicates = FindDuplicateNameParts(TItemVector(items), false, perPass);
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(duplicates[0].NamePart, "x.txt");
    EXPECT_EQ(duplicates[0].StoredNames, (std::vector<std::string>{"C:\\a\\x.txt", "C:\\b\\x.txt", "C:\\x.txt"}));
  }
}

TEST(CasePairs, NamesEachPathThatDiffersFromAnEarlierOneOnlyInCase) {
  // The path goes in twice, after "C:\" as the stored name and unchanged as the relative path; the
  // expected pairs are written in terms of the latter.
  auto item = [](std::string path, TItemKind kind = TItemKind::File) {
    return TPackItem{"C:\\" + path, "", 0, 0, kind, 0644, "", path};
  };
  // A later spelling is paired with the first one seen, not with its nearest neighbour:
  // "A/INDEX.HTML" goes with "a/Index.html" although "a/index.html" stands between them. A folder
  // and a file whose names differ in case do count as a pair.
  struct {
    std::vector<TPackItem> Items;
    std::vector<std::pair<std::string, std::string>> Pairs;
  } cases[] = {
      {{item("a/Index.html"), item("b.txt"), item("a/index.html"), item("A/INDEX.HTML")},
       {{"a/Index.html", "a/index.html"}, {"a/Index.html", "A/INDEX.HTML"}}},
      {{item("Docs", TItemKind::Directory), item("docs", TItemKind::Directory)}, {}},  // two folders become one
      {{item("Docs", TItemKind::Directory), item("docs")}, {{"Docs", "docs"}}},
      {{item("same"), item("same")}, {}},  // a path given twice is one item
      {{item("x"), item("y")}, {}},
  };
  for (const auto& c : cases)
    for (std::size_t perPass : {kHashesPerPass, std::size_t{1}, std::size_t{3}}) {
      // The results are copied into standard pairs so that the whole list, order included, can be
      // compared and printed in one step.
      std::vector<std::pair<std::string, std::string>> pairs;
      for (const auto& p : FindCasePairs(TItemVector(c.Items), perPass)) pairs.emplace_back(p.First, p.Second);
      EXPECT_EQ(pairs, c.Pairs) << c.Items.front().RelativePath << ", " << perPass << " hashes a pass";
    }
}

}  // namespace
}  // namespace arv::pack::test
