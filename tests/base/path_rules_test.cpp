// The path rules take the path style as a parameter, so both styles are
// checked here on whatever machine runs the suite.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/errors.h"
#include "base/paths.h"

namespace arv {
namespace {

constexpr TPathStyle kPosix = TPathStyle::Posix;
constexpr TPathStyle kWindows = TPathStyle::Windows;

// The target, or "refused: " and the raised text.
std::string Target(const std::string& stored, const std::string& dir, bool fullPath, TPathStyle style) {
  // RestoreDirectory runs inside the try as well, so dir is given as a user would type it and a
  // refusal from either call becomes text. Only EArchiveError is turned into text; an exception of
  // another type leaves the helper and fails the test.
  try {
    return TargetPath(stored, RestoreDirectory(dir, style), fullPath, style);
  } catch (const EArchiveError& e) {
    return std::string("refused: ") + e.what();
  }
}

TEST(TargetPath, PlacesEntriesInEachStyle) {
  // One stored name and one directory are expected to give a path in each style. The directory is
  // converted too: "D:\\out" is "/out" on Linux. Without fullPath only the last component goes
  // below the directory, with it the folders follow, less the first three characters:
  // "C:\\DEMO\\SUB\\READ.TXT" gives "DEMO/SUB/READ.TXT", and "FILE:LIST" gives "E:LIST". With an
  // empty directory the folders stay even when fullPath is false.
  struct Case {
    const char* stored;
    const char* dir;
    bool fullPath;
    const char* posix;
    const char* windows;
  } cases[] = {
      {"C:\\DEMO\\SUB\\READ.TXT", "D:\\out", false, "/out/READ.TXT", "D:\\out\\READ.TXT"},
      {"C:\\DEMO\\SUB\\READ.TXT", "D:\\out\\", true, "/out/DEMO/SUB/READ.TXT", "D:\\out\\DEMO\\SUB\\READ.TXT"},
      {"C:\\DEMO/SUB/READ.TXT", "D:/out", true, "/out/DEMO/SUB/READ.TXT", "D:\\out\\DEMO\\SUB\\READ.TXT"},
      {"C:NAME.TXT", "out", false, "out/NAME.TXT", "out\\NAME.TXT"},
      // An empty restore directory: the stored path itself, on Windows on its real drive.
      {"C:\\DEMO\\READ.TXT", "", false, "/DEMO/READ.TXT", "C:\\DEMO\\READ.TXT"},
      {"E:\\DEMO\\READ.TXT", "", true, "/DEMO/READ.TXT", "E:\\DEMO\\READ.TXT"},
      // Look-alikes of the names Windows refuses are ordinary names there too.
      {"C:\\CONFIG.SYS", "out", false, "out/CONFIG.SYS", "out\\CONFIG.SYS"},
      {"C:\\a\\COM10\\LPT\\nul_x.c", "out", true, "out/a/COM10/LPT/nul_x.c", "out\\a\\COM10\\LPT\\nul_x.c"},
      {"C:\\..foo\\.hidden", "out", true, "out/..foo/.hidden", "out\\..foo\\.hidden"},
      {"C:\\con.d\\x", "out", false, "out/x", "out\\x"},  // only the name part is used
      {"FILE:LIST", "out", true, "out/E:LIST", "out\\E:LIST"},  // never written, so never refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " in \"" + c.dir + "\"" + (c.fullPath ? " with full path" : ""));
    EXPECT_EQ(Target(c.stored, c.dir, c.fullPath, kPosix), c.posix);
    EXPECT_EQ(Target(c.stored, c.dir, c.fullPath, kWindows), c.windows);
  }
}

// Names that Windows reads as something else than a file in the restore
// directory are refused by the Windows build and are ordinary names on Linux.
TEST(TargetPath, RefusesWhatIsDangerousOnWindowsOnly) {
  // The Linux column pins odd but harmless results exactly. For "C:\\D:\\x" the full path loses
  // "C:\\", then Linux drops the second drive from "D:\\x", and "/x" joined to "out/" gives
  // "out//x". A drive with no separator after it is kept when the directory is empty, so "C:x"
  // stays "C:x".
  struct Case {
    const char* stored;
    const char* dir;
    bool fullPath;
    const char* posix;  // where Linux puts it
    const char* why;    // what Windows says
  } cases[] = {
      {"C:\\NUL", "out", false, "out/NUL", "\"NUL\" names a device on Windows"},
      {"C:\\src\\aux.c", "out", false, "out/aux.c", "\"aux.c\" names a device on Windows"},
      {"C:\\src\\Con .txt", "out", false, "out/Con .txt", "\"Con .txt\" names a device on Windows"},
      {"C:\\lpt9", "out", false, "out/lpt9", "\"lpt9\" names a device on Windows"},
      {"C:\\COM\xB9.log", "out", false,  // stored in Windows-1252: superscript one
       "out/COM\xC2\xB9.log", "\"COM\xC2\xB9.log\" names a device on Windows"},
      {"C:\\a\\CONIN$\\b", "out", true, "out/a/CONIN$/b", "\"CONIN$\" names a device on Windows"},
      {"C:\\prn\\readme", "out", true, "out/prn/readme", "\"prn\" names a device on Windows"},
      {"C:\\file.txt:secret", "out", true, "out/file.txt:secret",
       "it holds a colon, which Windows reads as a drive or an alternate data stream"},
      {"C:\\D:\\x", "out", true, "out//x", "it holds a colon, which Windows reads as a drive or an alternate data stream"},
      {"C:\\x:y", "", false, "/x:y", "it holds a colon, which Windows reads as a drive or an alternate data stream"},
      {"C:x", "", false, "C:x", "it holds a colon, which Windows reads as a drive or an alternate data stream"},
      {"\\\\server\\share\\x", "", false, "//server/share/x",
       "it starts with \"\\\\\", which Windows reads as a network or device path"},
      {"\\\\?\\C:\\x", "", true, "//?/C:/x", "it starts with \"\\\\\", which Windows reads as a network or device path"},
      {"C:\\\\\\.\\PhysicalDrive0", "out", true, "out///./PhysicalDrive0",
       "it starts with \"\\\\\", which Windows reads as a network or device path"},
      {"C:\\dir.\\x", "out", true, "out/dir./x", "\"dir.\" ends in a dot or a space, which Windows drops from names"},
      {"C:\\a\\...", "out", true, "out/a/...", "\"...\" ends in a dot or a space, which Windows drops from names"},
      {"C:\\name ", "out", false, "out/name ", "\"name \" ends in a dot or a space, which Windows drops from names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Target(c.stored, c.dir, c.fullPath, kPosix), c.posix);
    // The whole message is compared, so a change of wording must be made here too. It repeats the
    // stored bytes as they are, while the reason quotes the converted name: in the superscript row
    // the first has \xB9 and the second \xC2\xB9.
    EXPECT_EQ(Target(c.stored, c.dir, c.fullPath, kWindows),
              std::string("refused: Refused archive entry \"") + c.stored + "\": " + c.why);
  }
}

TEST(TargetPath, RefusesClimbingInBothStyles) {
  // Both separators count in stored names whatever the style, or "..\\x" would be an ordinary file
  // name on Linux. "C:\\a/../../x" goes down one folder and up two, so it ends one level above its
  // start. The empty directory shows that the refusal does not depend on having a folder to leave.
  for (const char* stored : {"C:\\..\\x", "C:\\a/../../x", "..\\x"})
    for (TPathStyle style : {kPosix, kWindows}) {
      SCOPED_TRACE(stored);
      EXPECT_EQ(Target(stored, "", true, style), std::string("refused: Refused archive entry \"") + stored +
                                                    "\": its path leads out of the restore directory");
    }
}

// An empty result means no hazard; the second argument says whether a leading drive may stand. The
// EXPECT_NE lines ask only that some reason is given, not which one.
TEST(WindowsNameHazard, AcceptsALeadingDriveOnlyWhereAllowed) {
  EXPECT_EQ(WindowsNameHazard("C:\\a\\b", true), "");
  EXPECT_EQ(WindowsNameHazard("c:/a", true), "");
  EXPECT_NE(WindowsNameHazard("C:\\a\\b", false), "");
  EXPECT_NE(WindowsNameHazard("C:a", true), "") << "a drive-relative path lands wherever that drive's current folder is";
  EXPECT_EQ(WindowsNameHazard("", false), "");
  EXPECT_EQ(WindowsNameHazard("a\\.\\b", false), "") << "\".\" is the folder itself";
}

// The separator before the name goes with the name, unless what is left would be empty, a bare
// drive or a path ending in a separator. So "D:\\a.txt" gives "D:\\" and not "D:", which Windows
// takes as the current folder of that drive. On Linux a backslash separates nothing here, hence
// the empty result for "out\\a.txt".
TEST(PathRules, DirectoryPartKeepsTheRoot) {
  struct Case {
    const char* target;
    TPathStyle style;
    const char* directory;
  } cases[] = {
      {"/out/a.txt", kPosix, "/out"},        {"/a.txt", kPosix, "/"},
      {"a.txt", kPosix, ""},                 {"/out//a.txt", kPosix, "/out//"},
      {"out\\a.txt", kPosix, ""},            {"D:\\out\\a.txt", kWindows, "D:\\out"},
      {"D:\\a.txt", kWindows, "D:\\"},       {"\\a.txt", kWindows, "\\"},
      {"D:/out/a.txt", kWindows, "D:/out"},  {"a.txt", kWindows, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryPart(c.target, c.style), c.directory) << c.target;
}

// Only a dot after the last separator starts an extension. "D:\\dir.x\\setup" has its dot in the
// folder, so ".002" is added to the name; in "setup.arv" it takes the place of ".arv".
TEST(PathRules, VolumePathReplacesTheLastComponentsExtension) {
  struct Case {
    const char* path;
    TPathStyle style;
    const char* volume;
  } cases[] = {
      {"setup.arv", kPosix, "setup.002"},
      {"dir.x/setup", kPosix, "dir.x/setup.002"},
      {"dir.x\\setup", kPosix, "dir.002"},  // one name on Linux
      {"D:\\dir.x\\setup", kWindows, "D:\\dir.x\\setup.002"},
      {"D:\\dir.x/setup.arv", kWindows, "D:\\dir.x/setup.002"},
      {"D:setup", kWindows, "D:setup.002"},
  };
  for (const auto& c : cases) EXPECT_EQ(VolumePath(c.path, "002", c.style), c.volume) << c.path;
}

// The part before the extension must match in full and exactly three digits must follow. Their
// value is not limited, so 000 passes, while "setup.bmp" has the right length but no digits.
TEST(PathRules, ContinuationVolumesAreTheFirstVolumesNameWithThreeDigits) {
  for (const char* name : {"setup.002", "setup.999", "setup.000"}) EXPECT_TRUE(IsContinuationVolume(name, "setup.arv")) << name;
  for (const char* name : {"setup.arv", "setup.02", "setup.0002", "setup.00a", "setup2.002", "xsetup.002", "setup.bmp"})
    EXPECT_FALSE(IsContinuationVolume(name, "setup.arv")) << name;
  EXPECT_TRUE(IsContinuationVolume("data.003", "data"));
}

// ChildPath puts exactly one separator between its parts, whether or not the folder already ends
// in one. RestoreDirectory turns "C:" into "C:\\", since the bare drive would mean its current
// folder, and leaves an empty directory empty because TargetPath gives that a meaning of its own.
TEST(PathRules, JoiningAndNativeForms) {
  EXPECT_EQ(NativePath("C:\\a/b\\c", kPosix), "/a/b/c");
  EXPECT_EQ(NativePath("C:\\a/b\\c", kWindows), "C:\\a\\b\\c");
  EXPECT_EQ(ChildPath("/tmp", "x", kPosix), "/tmp/x");
  EXPECT_EQ(ChildPath("/tmp/", "x", kPosix), "/tmp/x");
  EXPECT_EQ(ChildPath("C:\\Temp", "x", kWindows), "C:\\Temp\\x");
  EXPECT_EQ(ChildPath("C:\\", "x", kWindows), "C:\\x");
  EXPECT_EQ(RestoreDirectory("", kWindows), "");
  EXPECT_EQ(RestoreDirectory("C:", kWindows), "C:\\");
  EXPECT_EQ(RestoreDirectory("C:\\", kPosix), "/");
}

// The free-space check asks the volume of the nearest folder that exists:
// found with the style's own separators and roots, never on the working
// directory's volume when the target is on another.
TEST(PathRules, ExistingAncestorFollowsEachStylesRules) {
  // This set stands in for the disk. "/data/new/app" and "/data/new" are not in it, so the climb
  // ends at "/data". The D: folder is listed with backslashes only, so a path typed with slashes
  // must be converted before it is looked up. "E:\\" is left out on purpose: a root is the answer
  // even when it does not exist.
  std::set<std::string> there = {"/", "/data", "C:\\", "D:\\Program Files", "\\", "."};
  auto exists = [&](const std::string& p) { return there.count(p) > 0; };
  struct Case {
    const char* dir;
    TPathStyle style;
    const char* ancestor;
  } cases[] = {
      {"/data/new/app", kPosix, "/data"},
      {"/data/", kPosix, "/data"},
      {"/elsewhere/app", kPosix, "/"},
      {"", kPosix, "/"},
      {"new/app", kPosix, "."},
      {"D:\\Program Files\\New\\App", kWindows, "D:\\Program Files"},
      {"D:/Program Files/New/App", kWindows, "D:\\Program Files"},
      {"D:\\Program Files\\New/App\\", kWindows, "D:\\Program Files"},
      {"C:\\new\\app", kWindows, "C:\\"},
      {"E:\\new\\app", kWindows, "E:\\"},  // a drive that is not there: asked, and it says so
      {"\\new\\app", kWindows, "\\"},
      {"new\\app", kWindows, "."},
  };
  for (const auto& c : cases) EXPECT_EQ(ExistingAncestor(c.dir, exists, c.style), c.ancestor) << c.dir;
}

// The flags after the name are directory, then read-only. Read-only takes the write bits away,
// 0644 to 0444 and 0755 to 0555, but a folder keeps 0755, as its owner could otherwise create
// nothing in it. Only the last extension counts, in any case, and "exe" without a dot is not one.
TEST(PathRules, ModesFromWindowsAreNeverWritableByOthers) {
  EXPECT_EQ(WindowsMode("readme.txt", false, false), 0644u);
  EXPECT_EQ(WindowsMode("C:\\app\\bin\\Tool.EXE", false, false), 0755u);
  for (const char* program : {"a.exe", "a.com", "a.bat", "a.Cmd"}) EXPECT_EQ(WindowsMode(program, false, false), 0755u);
  EXPECT_EQ(WindowsMode("a.exe.txt", false, false), 0644u);
  EXPECT_EQ(WindowsMode("exe", false, false), 0644u);
  EXPECT_EQ(WindowsMode("locked.txt", false, true), 0444u);
  EXPECT_EQ(WindowsMode("locked.exe", false, true), 0555u);
  EXPECT_EQ(WindowsMode("folder.exe", true, false), 0755u);
  EXPECT_EQ(WindowsMode("folder", true, true), 0755u);
}

TEST(PathRules, CaseKeyIsWhatWindowsComparesNamesBy) {
  EXPECT_EQ(CaseKey("Index.html"), CaseKey("index.html"));
  EXPECT_EQ(CaseKey("faq.html"), "FAQ.HTML");
  EXPECT_EQ(CaseKey("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");      // été, ÉTÉ
  // Two-byte capitals lie 0x20 below their small letters, as \xA9 and \x89 do above. The same step
  // would turn \xB7 into \x97, the multiplication sign, and make two different names equal. The
  // literal is split because "b" would otherwise be read as a further digit of the hex escape.
  EXPECT_EQ(CaseKey("a\xC3\xB7" "b"), "A\xC3\xB7" "B");              // the division sign has no capital
  EXPECT_NE(CaseKey("a_b"), CaseKey("a-b"));
}

}  // namespace
}  // namespace arv
