// The manifest text: names no other format would carry survive exactly, the
// lines are what the format says, and damage of any byte is caught.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/manifest_text.h"

namespace arv::test {
namespace {

// Makes a file item whose size and digest come from the same content, so the two agree as they
// would for a real file. Stamp and time are fixed, which lets the tests spell out whole lines:
// File("bin/tool", "#!/bin/sh\n", 04755) must be written with mode 4755, stamp 2EAE53C0 and size
// 10. Kind keeps its default, which is written as "file".
TManifestItem File(std::string path, std::string content, std::uint32_t mode = 0644) {
  TManifestItem item;
  item.Mode = mode;
  item.Stamp = 0x2EAE53C0;
  item.Time = platform::TFileTime(1700000001, 123456789);
  item.Size = static_cast<std::int64_t>(content.size());
  item.Digest = DigestOf(content);
  item.Path = std::move(path);
  return item;
}

// Makes the items that have no content: size and digest keep their defaults, which the text shows
// as 0 and "-". An item without a target gets "-" in the target column too.
TManifestItem Other(TItemKind kind, std::string path, std::string target = {}) {
  TManifestItem item;
  item.Kind = kind;
  item.Mode = kind == TItemKind::Link ? 0777 : 0750;
  // The stamp field is signed and this value has its top bit set, so it is negative in memory. The
  // text must still show it as the eight hex digits F0000000.
  item.Stamp = static_cast<std::int32_t>(0xF0000000u);
  // Seconds and nanoseconds are written side by side, the latter padded to nine digits, so this
  // pair must come out as -86401.000000005.
  item.Time = platform::TFileTime(-86401, 5);  // before 1970: the stamp cannot say it
  item.LinkTarget = std::move(target);
  item.Path = std::move(path);
  return item;
}

// A further name of the file made by File(target, content, mode).
TManifestItem HardLink(std::string path, std::string target, std::string content, std::uint32_t mode) {
  // Built through File so that size and digest equal those of the target. The parser refuses a
  // hard link whose content differs from its file's, so callers must pass the content the target
  // was made with.
  TManifestItem item = File(std::move(path), std::move(content), mode);
  item.Kind = TItemKind::HardLink;
  item.LinkTarget = std::move(target);
  return item;
}

// The order matters: a hard link is refused unless its file is listed before it, so "bin/tool"
// precedes "tool\tagain". A parent directory need not be listed, as the Japanese folder name
// shows. ReadInPiecesItReadsAsWhole counts on these nine items by index, so adding or moving one
// changes its positions.
std::vector<TManifestItem> Tree() {
  return {
      Other(TItemKind::Directory, "bin"),
      File("bin/tool", "#!/bin/sh\n", 04755),
      Other(TItemKind::Directory, "empty folder"),
      Other(TItemKind::Link, "bin/latest", "../share/a\tb\\c\nd"),
      HardLink("tool\tagain", "bin/tool", "#!/bin/sh\n", 04755),
      File("日本語/résumé.txt", ""),
      File("odd\\name\twith\ttabs\r\n", "x"),
      File("latin1-\xE9-\x7F-\x01", "y"),  // a name that is not UTF-8 at all
      [] {
        auto untimed = File("untimed", "z");
        // The time is optional. Without one the time column holds "-", which must read back as no
        // time and not as zero.
        untimed.Time.reset();
        return untimed;
      }(),
  };
}

// a: what was read (a TManifest) or written.
template <typename TItems>
void ExpectSame(const TItems& a, const std::vector<TManifestItem>& b) {
  // Has to stop here on a mismatch, since the loop would index past the end of the shorter list.
  // ASSERT_EQ leaves only this function, so the calling test runs on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].Path);
    EXPECT_EQ(a[i].Kind, b[i].Kind);
    EXPECT_EQ(a[i].Mode, b[i].Mode);
    EXPECT_EQ(a[i].Stamp, b[i].Stamp);
    EXPECT_EQ(a[i].Size, b[i].Size);
    EXPECT_EQ(a[i].Digest, b[i].Digest);
    EXPECT_EQ(a[i].LinkTarget, b[i].LinkTarget);
    EXPECT_EQ(a[i].Path, b[i].Path);
    EXPECT_EQ(a[i].Time, b[i].Time);
  }
}

TEST(ManifestTextTest, EveryNameAndTargetSurvivesAndTheLinesAreAsDocumented) {
  // The round trip alone would pass if writer and parser shared a mistake, so the lines are also
  // compared with literal text below.
  std::string text = FormatManifest(Tree());
  auto parsed = ParseManifest(text);
  ASSERT_TRUE(parsed);
  ExpectSame(*parsed, Tree());

  // The columns of version 2 are kind, octal mode, hex stamp, size, digest, target, time and path,
  // separated by tabs.
  EXPECT_TRUE(text.starts_with("arv-manifest 2\ndir\t0750\tF0000000\t0\t-\t-\t-86401.000000005\tbin\n"));
  EXPECT_NE(text.find("\nfile\t4755\t2EAE53C0\t10\t" + DigestOf("#!/bin/sh\n").Hex() +
                      "\t-\t1700000001.123456789\tbin/tool\n"),
            std::string::npos);
  // The two dashes are the missing target and the missing time.
  EXPECT_NE(text.find("\t-\t-\tuntimed\n"), std::string::npos);
  // A hard link repeats mode, size and digest of its file and names that file in the target
  // column.
  EXPECT_NE(text.find("\nhard\t4755\t2EAE53C0\t10\t" + DigestOf("#!/bin/sh\n").Hex() +
                      "\tbin/tool\t1700000001.123456789\ttool\\tagain\n"),
            std::string::npos);
  EXPECT_NE(text.find("\tbin/latest\n"), std::string::npos);
  // Tabs and line feeds separate columns and lines, so inside a target they must be escaped, and
  // the backslash with them. A tab follows because the time column comes after the target.
  EXPECT_NE(text.find("\t../share/a\\tb\\\\c\\nd\t"), std::string::npos);
  EXPECT_NE(text.find("\todd\\\\name\\twith\\ttabs\\r\\n\n"), std::string::npos);
  // Bytes that are not valid UTF-8 and control bytes are written as \x and two uppercase hex
  // digits.
  EXPECT_NE(text.find("\tlatin1-\\xE9-\\x7F-\\x01\n"), std::string::npos);
  EXPECT_NE(text.find("\t日本語/résumé.txt\n"), std::string::npos) << "UTF-8 stands as it is";
  // No name can imitate this match, as line feeds and tabs in names are escaped. The digest covers
  // everything before the end line, the line feed in front of it included, hence last + 1.
  std::size_t last = text.rfind("\nend\t");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(text.substr(last + 1), "end\t" + DigestOf(text.substr(0, last + 1)).Hex() + "\n");
}

TEST(ManifestTextTest, TakenInPiecesTheTextIsTheWhole) {
  const std::vector<TManifestItem> tree = Tree();
  const std::string whole = FormatManifest(tree);
  // With nine items, taking after every second leaves one for Finish, after every fifth leaves
  // four, and after each one leaves only the end line.
  for (std::size_t every : {1u, 2u, 5u}) {
    SCOPED_TRACE("taken after every " + std::to_string(every) + " items");
    TManifestText text;
    std::string pieces;
    for (std::size_t i = 0; i < tree.size(); ++i) {
      text.Add(tree[i]);
      if ((i + 1) % every == 0) {
        EXPECT_GT(text.Pending(), 0u);
        pieces += text.TakeText();
        EXPECT_EQ(text.Pending(), 0u);
      }
    }
    EXPECT_EQ(pieces + text.Finish(), whole) << "the end line's digest covers the pieces taken";
  }
}

// What earlier writers made installs as it always did: the same items, no exact times.
TEST(ManifestTextTest, AVersionOneManifestIsStillRead) {
  auto expected = Tree();
  // Version 1 has no hard links; its parser calls "hard" an unknown kind.
  std::erase_if(expected, [](const TManifestItem& item) { return item.Kind == TItemKind::HardLink; });
  std::string text = FormatManifest(expected, 1);
  EXPECT_TRUE(text.starts_with("arv-manifest 1\ndir\t0750\tF0000000\t0\t-\t-\tbin\n"));
  auto parsed = ParseManifest(text);
  ASSERT_TRUE(parsed);
  // Version 1 lines have seven columns and no time, so the times cannot come back.
  for (auto& item : expected) item.Time.reset();
  ExpectSame(*parsed, expected);
}

TEST(ManifestTextTest, AnEarlierFileIdListOrOtherTextIsNoManifest) {
  // These must give an empty result rather than throw. An exception is kept for text that opens as
  // a manifest but cannot be accepted, such as version 3.
  for (std::string text : {"", "2EAE53C0\t5\tC:\\d\\a.txt\r\n", "arv-manifes", "ARV-MANIFEST 1\n",
                           "arv-manifest \n", "arv-manifest of someone else\n", "arv-manifest 1x\n",
                           "arv-manifest 1234567890\n"})
    EXPECT_FALSE(ParseManifest(text)) << text;
  // A manifest with no items is still a manifest: the result is set and its list is empty.
  auto empty = ParseManifest(FormatManifest({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// The first line decides, as soon as it can: a reader that meets a block it
// cannot read before then passes the whole list over.
TEST(ManifestTextTest, TheFirstLineTellsOursFromAnyOther) {
  using enum TManifestOpening;
  // A digit alone decides nothing, since more may follow: "arv-manifest 1" waits for the line
  // feed. A wrong byte decides at once, and so do too many digits, even before the line ends. Ours
  // speaks only of the form, so 12 counts although no such version is written here.
  struct Case {
    std::string prefix;
    TManifestOpening opening;
  } cases[] = {
      {"", Undecided},           {"arv-man", Undecided},          {"arv-manifest ", Undecided},
      {"arv-manifest 1", Undecided}, {"arv-manifest 1\n", Ours},    {"arv-manifest 2\nanything", Ours},
      {"arv-manifest 12\n", Ours}, {"arv-manifest \n", NotOurs},   {"arv-manifest v2", NotOurs},
      {"arv-maniFEST 1\n", NotOurs}, {"C:\\A.TXT\r\n", NotOurs},   {"arv-manifest 1234567890", NotOurs},
  };
  for (const auto& c : cases) EXPECT_EQ(ManifestOpening(c.prefix), c.opening) << c.prefix;
}

// A reader takes the text as the archive's blocks bring it: cut anywhere, it
// reads as the whole text does, its refusals included. Enough items that the
// reader's storage runs over several of its blocks.
TEST(ManifestTextTest, ReadInPiecesItReadsAsWhole) {
  auto items = Tree();
  for (int i = 0; i < 2500; ++i) {
    // The run of 0 to 96 letters varies the line lengths, so that cuts fall at different places in
    // the lines. The number at the end keeps each name unique.
    items.push_back(File("many/" + std::string(static_cast<std::size_t>(i % 97), 'n') + std::to_string(i), "c"));
    if (i % 7 == 0) items.push_back(Other(TItemKind::Link, "many/link" + std::to_string(i), std::string(200, 't')));
  }
  // Index 8 lies just before "untimed", so the directory precedes everything below it and
  // "untimed" moves to 9. The loop's items then start at 10.
  items.insert(items.begin() + 8, Other(TItemKind::Directory, "many"));
  const std::string text = FormatManifest(items);
  std::string damaged = text;
  damaged.replace(damaged.find("\tbin/tool\n") - 3, 1, "g");  // a bad time on line 3, and the digest fails
  for (std::size_t piece : {1, 2, 5, 100, 16384}) {
    SCOPED_TRACE(piece);
    TManifestParser parser;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      parser.Add(std::string_view(text).substr(at, piece));
      // With pieces of one byte the opening stays Undecided for 14 bytes and becomes Ours with the
      // line feed, the 15th.
      EXPECT_EQ(parser.Opening(), ManifestOpening(std::string_view(text).substr(0, at + piece)));
    }
    auto parsed = parser.Finish();
    ASSERT_TRUE(parsed);
    ExpectSame(*parsed, items);
    // Index 18 is the file made with i = 7, after the links of i = 0 has shifted the files by one.
    // The last item is the link of i = 2499.
    for (std::size_t i : {std::size_t{0}, std::size_t{18}, items.size() - 1})
      EXPECT_EQ(parsed->Find(items[i].Path), i) << items[i].Path;
    // Links exist only for multiples of 7, so there is none for 8.
    EXPECT_FALSE(parsed->Find("many/link8"));

    TManifestParser bad;
    for (std::size_t at = 0; at < damaged.size(); at += piece) bad.Add(std::string_view(damaged).substr(at, piece));
    EXPECT_THROW(
        try { bad.Finish(); } catch (const EArchiveError& e) {
          EXPECT_NE(std::string(e.what()).find("its digest does not match"), std::string::npos) << e.what();
          // Thrown on so that EXPECT_THROW still sees the exception after its message was checked.
          throw;
        },
        EArchiveError);
  }
}

// A manifest made by hand with a correct digest, so that each refusal is for its own reason.
std::string Sealed(const std::string& lines, int version = 1) {
  // Each line passed in must end with a line feed, or the end line would run into the last of
  // them.
  std::string text = "arv-manifest " + std::to_string(version) + "\n" + lines;
  return text + "end\t" + DigestOf(text).Hex() + "\n";
}

// The cases also fix which complaint comes first. A version that cannot be read is named before
// the digest is looked at, as the version 3 text carries the digest 00. A wrong digest is named
// before a bad line, as the last case shows.
TEST(ManifestTextTest, RefusesWhatWouldMisplaceAnything) {
  const std::string d = DigestOf("").Hex();
  // The message is a part of the expected error text; an empty one means the text must be
  // accepted.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"arv-manifest 3\nend\t00\n", "of version \"3\", which this program cannot read"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\ta\n", 2), "line 2: 7 fields where 8 belong"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t5\ta\n", 2), "a bad time \"5\""},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t5.12345678\ta\n", 2), "a bad time"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t5.-12345678\ta\n", 2), "a bad time"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\tx.123456789\ta\n", 2), "a bad time"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t-5.123456789\ta\n", 2), ""},
      {"arv-manifest 1\nfile\t0644\t00210000\t0\t" + d + "\t-\ta\n", "cut short"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\ta\n") + "x", "cut short"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t../a\n"), "names \"../a\", which is not a path inside"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t/etc/passwd\n"), "not a path inside"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\ta//b\n"), "not a path inside"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\ta/./b\n"), "not a path inside"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\ta\\x00b\n"), "not a path inside"},
      {Sealed("dir\t0755\t00210000\t0\t-\t-\ta\nfile\t0644\t00210000\t0\t" + d + "\t-\ta\n"), "names \"a\" twice"},
      {Sealed("link\t0777\t00210000\t0\t-\t/etc\ta\nfile\t0644\t00210000\t0\t" + d + "\t-\ta/passwd\n"),
       "places \"a/passwd\" below something that is not a directory"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\ta\n"), "line 2: 6 fields where 7 belong"},
      {Sealed("fifo\t0644\t00210000\t0\t-\t-\ta\n"), "an unknown kind \"fifo\""},
      {Sealed("file\t10644\t00210000\t0\t" + d + "\t-\ta\n"), "a bad mode"},
      {Sealed("file\t0644\t210000\t0\t" + d + "\t-\ta\n"), "a bad stamp"},
      {Sealed("file\t0644\t00210000\t-1\t" + d + "\t-\ta\n"), "a bad size"},
      {Sealed("file\t0644\t00210000\t0\t-\t-\ta\n"), "a bad digest"},
      {Sealed("link\t0777\t00210000\t0\t-\t-\ta\n"), ""},  // a link to "-" is a link like any other
      {Sealed("link\t0777\t00210000\t0\t-\t\ta\n"), "a bad link target"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\ta\\q\n"), "a bad escape"},
      // A hard link names a file listed before it, with that file's content.
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t-\tb\nhard\t0644\t00210000\t0\t" + d + "\tb\t-\ta\n", 2), ""},
      {Sealed("hard\t0644\t00210000\t0\t" + d + "\tb\t-\ta\n", 2),
       "\"a\" is a hard link of \"b\", which is not a file listed before it"},
      {Sealed("hard\t0644\t00210000\t0\t" + d + "\tb\t-\ta\nfile\t0644\t00210000\t0\t" + d + "\t-\t-\tb\n", 2),
       "which is not a file listed before it"},
      {Sealed("dir\t0755\t00210000\t0\t-\t-\t-\tb\nhard\t0644\t00210000\t0\t" + d + "\tb\t-\ta\n", 2),
       "which is not a file listed before it"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t-\tb\nhard\t0644\t00210000\t0\t" + d + "\tb\t-\tc\n" +
                  "hard\t0644\t00210000\t0\t" + d + "\tc\t-\ta\n", 2),
       "\"a\" is a hard link of \"c\", which is not a file"},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t-\tb\nhard\t0644\t00210000\t1\t" + d + "\tb\t-\ta\n", 2),
       "the hard link \"a\" has another content than its file \"b\""},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t-\tb\nhard\t0644\t00210000\t0\t-\tb\t-\ta\n", 2), "a bad digest"},
      {Sealed("hard\t0644\t00210000\t0\t" + d + "\t../b\t-\ta\n", 2), "a bad hard link target"},
      {Sealed("hard\t0644\t00210000\t0\t" + d + "\t-\t-\ta\n", 2), "which is not a file listed before it"},
      // Version 1 never had hard links; a reader from before them says this of a version-2 one.
      {Sealed("hard\t0644\t00210000\t0\t" + d + "\tb\ta\n"), "an unknown kind \"hard\""},
      {Sealed("file\t0644\t00210000\t0\t" + d + "\t-\t" + std::string(4097, 'a') + "\n"), "longer than 4096 bytes"},
      {Sealed("link\t0777\t00210000\t0\t-\t" + std::string(4097, 't') + "\ta\n"), "longer than 4096 bytes"},
      // Damage to the text is told as such before what it did to a line.
      {"arv-manifest 1\nfifo\t0644\t00210000\t0\t-\t-\ta\nend\t" + d + "\n", "its digest does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_TRUE(ParseManifest(c.text));
      // Reached only when nothing was thrown, so a case that expects a refusal fails here.
      EXPECT_EQ(c.message, "") << "accepted";
    } catch (const EArchiveError& e) {
      // Needed besides the search below, because an empty message is found in any text and a
      // wrongly refused case would pass.
      EXPECT_NE(c.message, "");
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ManifestTextTest, AnyFlippedByteIsCaught) {
  const std::string text = FormatManifest(Tree());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string damaged = text;
    // Flipping one bit changes the byte whatever its value, so no round leaves the text intact.
    damaged[i] ^= 0x04;
    // Two outcomes pass: an exception, or no manifest when the byte lies in the first line, at 0
    // to 14. The 2 at byte 13 becomes 6, still a well-formed first line, so that one must throw;
    // the line feed at 14 becomes 0x0E, and the text no longer opens as a manifest.
    try {
      auto parsed = ParseManifest(damaged);
      // Only a damaged first line hides the manifest: the text then reads as no manifest at all.
      EXPECT_FALSE(parsed) << "byte " << i << " changed, yet the manifest was read";
      EXPECT_LE(i, text.find('\n'));
    } catch (const EArchiveError&) {
    }
  }
}

}  // namespace
}  // namespace arv::test
