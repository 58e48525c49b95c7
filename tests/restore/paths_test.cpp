// Stored names that have broken other extractors, and links planted where a
// file will land. A name whose used part climbs out is refused naming the
// entry; nothing outside the restore directory changes; look-alikes that do
// not climb restore as usual.
#include <gtest/gtest.h>

#include <string>

#include "archive_bytes.h"
#include "base/paths.h"
#include "base/platform.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  // Restores one entry holding "!" into tmp/box/out; returns the raised text, empty if none.
  std::string RestoreOne(const std::string& stored, bool fullPath, const std::string& dir) {
    WriteFile(tmp / "a.arv", TArchiveBytes().Header(1).Entry(stored).Section({'!'}).End().bytes());
    TBackupFile bf;
    bf.SetRestoreFullPath(fullPath);
    try {
      EXPECT_TRUE(bf.Restore(tmp / "a.arv", dir));
    } catch (const EBackupError& e) {
      return e.what();
    }
    return {};
  }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(PathsTest, ClimbingNamesAreRefusedAndNothingOutsideChanges) {
  struct Case {
    std::string stored;
    bool fullPath;
  } cases[] = {
      {"..\\..\\x", true},
      {Repeat("..\\", 40) + "tmp\\evil.txt", true},
      {"C:\\a\\..\\..\\x", true},
      {"C:\\a/../../x", true},
      {"C:\\a\\b\\..\\x", true},  // stays inside, but every ".." is refused alike
      {"..", false},
      {"C:\\dir\\..", false},
      {"C:\\..", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TTempDir box;
    MakeDirectory(box / "out");
    std::string raised = RestoreOne(c.stored, c.fullPath, box / "out");
    EXPECT_EQ(raised, "Refused archive entry \"" + c.stored + "\": its path leads out of the restore directory");
    EXPECT_FALSE(Exists(box / "x"));
    EXPECT_FALSE(Exists(box / "a"));
    platform::TErrorCode err = 0;
    EXPECT_EQ(platform::ListDirectory(box / "out", err), std::vector<std::string>{})
        << "the restore directory is no longer empty";
  }
}

TEST_F(PathsTest, LookAlikesRestoreInside) {
  struct Case {
    std::string stored;
    bool fullPath;
    std::string lands;  // below the restore directory
  } cases[] = {
      {"C:\\..foo", true, "..foo"},
      {"C:\\a\\..b\\c", true, "a/..b/c"},
#ifndef _WIN32  // Windows refuses a component that ends in a dot
      {"C:\\a\\b..\\c", true, "a/b../c"},
      {"C:\\...\\x", true, ".../x"},
#endif
#ifndef _WIN32  // a name of three dots is refused on Windows, which drops trailing dots
      {"..././x", true, "x"},  // the full path starts at the fourth character: "./x"
#endif
      {"..\\..\\x", false, "x"},  // without full paths only the file name is used
      {"C:\\a/../../x", false, "x"},
      {"C:\\a\\..foo", false, "..foo"},
      // Stored names are Windows-1252; on disk they are UTF-8, never stray 8-bit bytes.
      {"C:\\d\xE9j\xE0\\r\xE9sum\xE9 \x80.txt", true, "déjà/résumé €.txt"},
      {"C:\\\x81\x9D", false, "\u0081\u009D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TTempDir box;
    EXPECT_EQ(RestoreOne(c.stored, c.fullPath, box / "out"), "");
    EXPECT_EQ(ReadText(box / "out/" + c.lands), "!");
  }
}

TEST_F(PathsTest, AbsoluteNameGoesToItsStoredPathOnlyWithAnEmptyRestoreDirectory) {
  std::string stored = StoredNameFor(tmp / "abs/F");
  // An empty restore directory sends every file to its stored path: what the
  // installer does when the user empties the directory box.
  EXPECT_EQ(RestoreOne(stored, false, ""), "");
  EXPECT_EQ(ReadText(tmp / "abs/F"), "!");
  // With a restore directory the same name lands inside it, by name or by full path.
  TTempDir box;
  EXPECT_EQ(RestoreOne(stored, false, box / "out"), "");
  EXPECT_EQ(ReadText(box / "out/F"), "!");
  EXPECT_EQ(RestoreOne(stored, true, box / "full"), "");
  EXPECT_EQ(ReadText(box / "full" + NativePath(stored.substr(2))), "!");
}

// A link standing at a target: the restore modes read the link's own stamp,
// and a restored file replaces the link instead of writing through it.
TEST_F(PathsTest, LinksAtTheTargetAreJudgedByTheirOwnStampAndReplaced) {
  ARV_SKIP_ON_WINDOWS("no symbolic links to plant");
  struct Case {
    const char* name;
    TRestoreMode mode;
    std::int32_t linkStamp;  // 0: the victim is absent and the link dangles
    bool restored;
  } cases[] = {
      {"newer link, old victim: kept", TRestoreMode::rmNewer, kStampB + 0x10000, false},
      {"older link, new victim: replaced", TRestoreMode::rmNewer, kStampA - 0x10000, true},
      {"existing-only sees a dangling link as existing", TRestoreMode::rmExisting, 0, true},
      {"no-overwrite keeps even a dangling link", TRestoreMode::rmNoOverwrite, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir box;
    MakeDirectory(box / "out");
    std::string victim = box / "victim";
    if (c.linkStamp != 0) {
      WriteText(victim, "precious");
      // The victim's stamp says the opposite of the link's.
      SetStamp(victim, c.restored ? kStampB + 0x10000 : kStampA - 0x10000);
    }
    MakeSymlink(victim, box / "out/F");
    if (c.linkStamp != 0) SetStamp(box / "out/F", c.linkStamp);
    WriteFile(tmp / "a.arv", TArchiveBytes().Header(3).Entry("C:\\F", kStampB).Section({'n', 'e', 'w'}).End().bytes());
    TBackupFile bf;
    bf.SetRestoreMode(c.mode);
    ASSERT_TRUE(bf.Restore(tmp / "a.arv", box / "out"));
    auto status = platform::EntryStatus(box / "out/F");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Kind == platform::TEntryKind::Link, !c.restored);
    if (c.restored) {
      EXPECT_EQ(ReadText(box / "out/F"), "new");
    }
    if (c.linkStamp != 0) {
      EXPECT_EQ(ReadText(victim), "precious");
    } else {
      EXPECT_FALSE(Exists(victim));
    }
  }
}

}  // namespace
}  // namespace arv::test
