// Restoring single-volume archives: target paths, restore modes, events, stamps.
#include <fcntl.h>
#include <algorithm>
#include <gtest/gtest.h>

#include "archive_bytes.h"
#include "event_log.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "base/file_services.h"
#include "base/platform.h"
#include "base/stamp.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

class RestoreTest : public ::testing::Test {
 protected:
  // The archive is written into the test's own folder, so a test that restores to tmp.path() finds
  // setup.arv beside the restored files. Repeated calls overwrite it and reuse bf, so properties
  // set earlier in a test still hold.
  bool RestoreBytes(const Bytes& archive, const std::string& dir) {
    WriteFile(tmp / "setup.arv", archive);
    return bf.Restore(tmp / "setup.arv", dir);
  }
  // Declaration order matters here: scoped is built with a reference to host, so host comes first.
  // Members are destroyed in reverse, which ends bf while the scoped host and the folder still
  // exist.
  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  TBackupFile bf;
  TEventLog log;
};

// The mode setter touches the archive flag in one direction: a change to bmIncremental switches it
// on. SetSetArchiveFlag can then switch it off alone, and a later change to bmIncremental switches
// it on again. SetVersion accepts a value and drops it.
TEST_F(RestoreTest, PublishedPropertiesKeepTheirRules) {
  EXPECT_EQ(bf.Version(), "5.00");
  bf.SetVersion("9.99");
  EXPECT_EQ(bf.Version(), "5.00");
  EXPECT_FALSE(bf.SetArchiveFlag());
  bf.SetBackupMode(TBackupMode::bmIncremental);
  EXPECT_TRUE(bf.SetArchiveFlag());
  bf.SetBackupMode(TBackupMode::bmAll);  // going back never clears the flag
  EXPECT_TRUE(bf.SetArchiveFlag());
  bf.SetSetArchiveFlag(false);
  bf.SetBackupMode(TBackupMode::bmAll);  // the current value changes nothing
  EXPECT_FALSE(bf.SetArchiveFlag());
  bf.SetBackupMode(TBackupMode::bmIncremental);
  EXPECT_TRUE(bf.SetArchiveFlag());
  bf.SetBackupTitle("T");
  bf.SetMaxSize(5);
  bf.SetCompressionLevel(TCompressionLevel::clMax);
  bf.SetSaveFileID(true);
  EXPECT_EQ(bf.BackupTitle(), "T");
  EXPECT_EQ(bf.MaxSize(), 5);
  EXPECT_EQ(bf.CompressionLevel(), TCompressionLevel::clMax);
  EXPECT_TRUE(bf.SaveFileID());
}

TEST_F(RestoreTest, RestoresFilesWithTheirContentAndStamp) {
  Bytes a = Pattern(40000), b = Noise(100);
  TArchiveBytes ar;
  ar.Header(40100, "Title is skipped");
  // The 40000 bytes are cut into blocks of 16384, 16384 and 7232, mixing default compression,
  // level 9 and a stored block, so one file passes through both ways of decoding and must still
  // join up.
  ar.Entry("C:\\DEMO\\READ.TXT", kStampA).Magic().Compressed(Bytes(a.begin(), a.begin() + 16384));
  ar.Compressed(Bytes(a.begin() + 16384, a.begin() + 32768), 9).Stored(Bytes(a.begin() + 32768, a.end())).End();
  ar.Entry("C:\\A.INI", kStampB).Section(b).End();
  log.Attach(bf);
  ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  EXPECT_EQ(ReadFile(tmp / "READ.TXT"), a);
  EXPECT_EQ(ReadFile(tmp / "A.INI"), b);
  EXPECT_EQ(StampOf(tmp / "READ.TXT"), kStampA);
  EXPECT_EQ(StampOf(tmp / "A.INI"), kStampB);
  EXPECT_EQ(bf.BackupTitle(), "");
  // Percentages are cumulative over the header's total of 40100 and rounded down: 16384 gives 40,
  // 32768 gives 81, 40000 gives 99. The end of a section reports once more, hence the repeated 99
  // and 100. The last line comes from the whole restore and has an empty file name, which leaves
  // the trailing space.
  std::vector<std::string> want = {
      "restore-file " + tmp / "READ.TXT", "progress 40 " + tmp / "READ.TXT", "progress 81 " + tmp / "READ.TXT",
      "progress 99 " + tmp / "READ.TXT", "progress 99 " + tmp / "READ.TXT", "restored " + tmp / "READ.TXT",
      "restore-file " + tmp / "A.INI",   "progress 100 " + tmp / "A.INI",   "progress 100 " + tmp / "A.INI",
      "restored " + tmp / "A.INI",       "progress 100 "};
  EXPECT_EQ(log.lines, want);
  EXPECT_GT(host.processed, 0);
  // A single volume never needs another disk, so no message box may appear.
  EXPECT_TRUE(host.boxes.empty());
}

// Without the full path only the part after the last separator is kept, and both slashes and the
// drive colon count as separators. With it, just the drive prefix is dropped. Names that merely
// begin with two dots are ordinary names and must not be taken for a step to the parent folder.
TEST_F(RestoreTest, TargetPathRules) {
  struct Case {
    const char* stored;
    const char* dir;  // relative to the temporary folder; "" for an empty restore directory
    bool fullPath;
    const char* expect;  // relative to the temporary folder
  } cases[] = {
      {"C:\\DEMO\\SUB\\READ.TXT", "out", false, "out/READ.TXT"},
      {"C:\\DEMO\\SUB\\READ.TXT", "out/", false, "out/READ.TXT"},
      {"C:\\DEMO\\SUB\\READ.TXT", "out", true, "out/DEMO/SUB/READ.TXT"},
      {"C:NAME.TXT", "out", false, "out/NAME.TXT"},
      {"C:\\DEMO/SUB/READ.TXT", "out", false, "out/READ.TXT"},
      {"C:\\..foo", "out", false, "out/..foo"},
      {"C:\\a\\..b\\c", "out", true, "out/a/..b/c"},
#ifndef _WIN32  // Windows refuses a component that ends in a dot
      {"C:\\a\\.\\...\\x", "out", true, "out/a/./.../x"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    bf.SetRestoreFullPath(c.fullPath);
    TArchiveBytes ar;
    ar.Header(3).Entry(c.stored).Section({'a', 'b', 'c'}).End();
    ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp / c.dir));
    EXPECT_EQ(bf.CurrentFile(), tmp / c.expect);
    EXPECT_EQ(ReadText(tmp / c.expect), "abc");
  }
}

// With no directory to put in front, the stored path itself says where the file goes, so the full
// path setting makes no difference. The stored name is built from the temporary folder to keep the
// result inside it.
TEST_F(RestoreTest, EmptyRestoreDirectoryUsesTheStoredPath) {
  for (bool fullPath : {false, true}) {
    bf.SetRestoreFullPath(fullPath);
    TArchiveBytes ar;
    ar.Header(2).Entry(StoredNameFor(tmp / "deep/file.txt")).Section({'h', 'i'}).End();
    ASSERT_TRUE(RestoreBytes(ar.bytes(), ""));
    EXPECT_EQ(ReadText(tmp / "deep/file.txt"), "hi");
  }
}

TEST_F(RestoreTest, RestoreDirectoryWithDrivePrefixAndBackslashes) {
  TArchiveBytes ar;
  ar.Header(2).Entry("C:\\X\\f.txt").Section({'o', 'k'}).End();
  ASSERT_TRUE(RestoreBytes(ar.bytes(), StoredNameFor(tmp / "win")));
  EXPECT_EQ(ReadText(tmp / "win/f.txt"), "ok");
}

TEST_F(RestoreTest, RestoreModesAgainstExistingFiles) {
  // The three stamps ascend as signed numbers, kOld < kEntry < kNew, which is how the restore
  // modes compare them.
  constexpr std::int32_t kOld = 0x2E210000, kEntry = 0x2EAE53C0, kNew = 0x2F210000;
  // 2050, whose stamp is a negative word: it sorts before every stamp of 1980 to 2043.
  constexpr std::int32_t kEntry2050 = static_cast<std::int32_t>(0x8C210000u);
  // A file dated before 1980 exists and is older than every entry, one after
  // 2107 exists and is newer than every entry, even one whose stamp is negative.
  // A directory at the target is no existing file: a mode that writes a missing
  // file tries to and fails the file (nothing can replace a directory), a mode
  // that writes only existing files passes it over.
  enum Existing { None, Older, Equal, Newer, Pre1980, Post2107, Directory };
  enum Outcome : char { Kept = 'k', Restored = 'r', Failed = 'f' };
  struct Case {
    TRestoreMode mode;
    std::int32_t entry;
    // One letter per column, read with c.outcomes[e]. For rmNewer, "rrkkrkf" means a missing or
    // older file is written, an equal or newer one is kept, the 1978 file is replaced, the 2109
    // file is kept and the directory fails.
    const char* outcomes;  // by Existing: None, Older, Equal, Newer, Pre1980, Post2107, Directory
  } cases[] = {
      {TRestoreMode::rmAll, kEntry, "rrrrrrf"},
      {TRestoreMode::rmNoOverwrite, kEntry, "rkkkkkf"},
      {TRestoreMode::rmNewer, kEntry, "rrkkrkf"},
      {TRestoreMode::rmExisting, kEntry, "krrrrrk"},
      {TRestoreMode::rmExistingNewer, kEntry, "krkkrkk"},
      {TRestoreMode::rmNewer, kEntry2050, "rkkkrkf"},
      {TRestoreMode::rmExistingNewer, kEntry2050, "kkkkrkk"},
  };
  for (const auto& c : cases) {
    TArchiveBytes ar;
    ar.Header(3).Entry("C:\\F.TXT", c.entry).Section({'n', 'e', 'w'}).End();
    for (int e = None; e <= Directory; ++e) {
      SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " entry " << std::hex << c.entry << " existing " << e);
      // A fresh folder for each combination keeps one outcome from becoming the next one's
      // existing file. The archive itself stays in tmp.
      TTempDir out;
      if (e == Directory) {
        MakeDirectory(out / "F.TXT");
      } else if (e != None) {
        WriteText(out / "F.TXT", "old");
        if (e == Pre1980 || e == Post2107) {
          // The 400 days carry each date more than a year past its limit, further than any time
          // zone offset could bring it back.
          std::time_t when = e == Pre1980 ? 315532800 - 86400 * 400 : 4354819200 + 86400 * 400;  // 1978, 2109
          SetModifiedTime(out / "F.TXT", when);
        } else {
          // Equal is measured against kEntry, not c.entry. In the 2050 rows all three stamps are
          // therefore positive and rank above the negative entry, which is why even Older is kept
          // there.
          SetStamp(out / "F.TXT", e == Older ? kOld : e == Equal ? kEntry : kNew);
        }
      }
      bf.SetRestoreMode(c.mode);
      bool result = RestoreBytes(ar.bytes(), out.path());
      bool written = e != Directory && Exists(out / "F.TXT") && ReadText(out / "F.TXT") == "new";
      // Kept also covers a missing file that stays missing, as under rmExisting. The error code
      // has to start afresh with each restore: a row ending in 'f' is followed by one whose first
      // restore succeeds.
      Outcome outcome = bf.ErrorCode() == 1 ? Failed : written ? Restored : Kept;
      EXPECT_EQ(static_cast<char>(outcome), c.outcomes[e]);
      EXPECT_EQ(result, outcome != Failed);
      if (e == Directory) {
        EXPECT_TRUE(DirectoryExists(out / "F.TXT"));
      }
    }
  }
}

TEST_F(RestoreTest, RestoreFileHandlerRedirectsAndOverrides) {
  TArchiveBytes ar;
  ar.Header(4).Entry("C:\\A.TXT").Section({'a', 'a'}).Entry("C:\\B.TXT").Section({'b', 'b'}).End();
  WriteText(tmp / "A.TXT", "keep");
  bf.SetRestoreMode(TRestoreMode::rmNoOverwrite);
  log.Attach(bf);
  // This replaces the handler for one event after the log was attached; the others still reach the
  // log. The handler sees the mode's decision in doRestore, and whatever it leaves there and in
  // name is what counts, so later events carry the new name.
  bf.OnRestoreFile = [&](TObject* sender, std::string& name, std::int32_t fa, bool& doRestore) {
    EXPECT_EQ(sender, &bf);
    EXPECT_EQ(fa, kStampA);
    if (name == tmp / "A.TXT") {
      EXPECT_FALSE(doRestore);
      doRestore = true;  // over the mode's refusal
      name = tmp / "elsewhere/A2.TXT";
    } else {
      EXPECT_TRUE(doRestore);
      doRestore = false;
    }
  };
  ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  EXPECT_EQ(ReadText(tmp / "A.TXT"), "keep");
  EXPECT_EQ(ReadText(tmp / "elsewhere/A2.TXT"), "aa");
  EXPECT_FALSE(Exists(tmp / "B.TXT"));
  EXPECT_TRUE(log.Has("restored " + tmp / "elsewhere/A2.TXT"));
  EXPECT_TRUE(log.Has("progress 50 " + tmp / "elsewhere/A2.TXT"));
}

// A folder beside the restore directory whose name begins with the
// directory's is outside it, however alike the two paths read.
TEST_F(RestoreTest, AFileSentBesideTheRestoreDirectoryLandsThere) {
  TArchiveBytes ar;
  ar.Header(2).Entry("C:\\B.TXT").Section({'b', 'b'}).End();
  bf.OnRestoreFile = [&](TObject*, std::string& name, std::int32_t, bool&) { name = tmp / "out2/B.TXT"; };
  ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out2/B.TXT"), "bb");
  // Cutting the text "out" off the front of "out2/B.TXT" without checking for a separator would
  // leave "2/B.TXT" and create this path.
  EXPECT_FALSE(Exists(tmp / "out/2"));
}

TEST_F(RestoreTest, FileListEntryIsNeverRestoredNorReported) {
  TArchiveBytes ar;
  // The list's 20000 bytes are read past but do not count towards progress: the total of 2 covers
  // X alone, which goes straight to 100. The name LIST is checked below because a colon otherwise
  // ends a drive prefix.
  ar.Header(2).Entry("FILE:LIST").Section(Pattern(20000)).Entry("C:\\X").Section({'x', 'y'}).End();
  log.Attach(bf);
  ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  EXPECT_FALSE(Exists(tmp / "FILE:LIST"));
  EXPECT_FALSE(Exists(tmp / "LIST"));
  std::vector<std::string> want = {"restore-file " + tmp / "X", "progress 100 " + tmp / "X",
                                   "progress 100 " + tmp / "X", "restored " + tmp / "X", "progress 100 "};
  EXPECT_EQ(log.lines, want);
}

TEST_F(RestoreTest, NegativeLengthWordsAreSkipped) {
  TArchiveBytes ar;
  // A negative word where a name length is expected has no name or data behind it, so only the
  // word itself is passed over, be it before an entry, several in a row or before the end.
  ar.Header(2).Int32(-1).Int32(-123456).Entry("C:\\N").Section({'o', 'k'}).Int32(-7).End();
  ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  EXPECT_EQ(ReadText(tmp / "N"), "ok");
}

TEST_F(RestoreTest, ArchiveWithoutEntriesEndsNormally) {
  TArchiveBytes ar;
  ar.Header(0).End();
  log.Attach(bf);
  EXPECT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  // A total of zero must still produce the closing 100.
  EXPECT_EQ(log.lines, std::vector<std::string>{"progress 100 "});
}

TEST_F(RestoreTest, EverySkippedEntryGivesOnlyTheFinalProgress) {
  TArchiveBytes ar;
  ar.Header(4).Entry("C:\\A").Section({1, 2}).Entry("C:\\B").Section({3, 4}).End();
  // Neither file exists in the folder, so this mode skips both.
  bf.SetRestoreMode(TRestoreMode::rmExisting);
  log.Attach(bf);
  EXPECT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  EXPECT_EQ(log.percents, std::vector<int>{100});
}

TEST_F(RestoreTest, StreamSourceIsReadButNeverReleased) {
  TArchiveBytes ar;
  ar.Header(2).Entry("C:\\S").Section({'s', 't'}).End();
  TMemoryStream stream(ar.bytes());
  bf.SetSourceStream(&stream);
  ASSERT_TRUE(bf.Restore(":STREAM", tmp.path()));
  EXPECT_EQ(ReadText(tmp / "S"), "st");
  // The position shows that reading stopped exactly behind the end word. The stream is a local
  // object, so a release by the component would destroy it twice.
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(ar.size()));
}

// A file cut by a stop never stands under its name: what stood there before
// stays, and the part written is gone with its temporary name.
TEST_F(RestoreTest, StopInsideAFileLeavesWhatStoodAtItsName) {
  // Three full blocks make the first report 16384 of 49152, which is 33 percent, and the handler
  // stops there with two blocks still to come.
  Bytes data = Pattern(3 * 16384);
  TArchiveBytes ar;
  ar.Header(static_cast<std::int32_t>(data.size())).Entry("C:\\BIG", kStampB).Section(data);
  ar.Entry("C:\\NEXT").Section({1}).End();
  WriteText(tmp / "BIG", "the earlier version");
  std::vector<std::string> seen;
  bf.OnProgress = [&](TObject*, std::string f, TPercentage p, bool& c) {
    seen.push_back(std::to_string(p) + (c ? "" : "!") + f);
    if (p == 33) c = false;
  };
  EXPECT_FALSE(RestoreBytes(ar.bytes(), tmp.path()));
  // After the stop comes just the closing report, with the flag already false and no file name;
  // NEXT is never begun.
  EXPECT_EQ(seen, (std::vector<std::string>{"33" + tmp / "BIG", "100!"}));
  EXPECT_EQ(ReadText(tmp / "BIG"), "the earlier version");
  platform::TErrorCode err = 0;
  auto names = platform::ListDirectory(tmp.path(), err);
  std::sort(names.begin(), names.end());
  // The listing would reveal a temporary file left behind. It is sorted because directory order is
  // not fixed.
  EXPECT_EQ(names, (std::vector<std::string>{"BIG", "setup.arv"}));
  EXPECT_TRUE(host.boxes.empty());
  // A stop asked for by the handler makes Restore return false but is no error, so the code stays
  // 0.
  EXPECT_EQ(bf.ErrorCode(), 0);
}

TEST_F(RestoreTest, StreamPassedToFileRestoredIsOwnedByTheComponent) {
  TArchiveBytes ar;
  ar.Header(2).Entry("C:\\S").Section({'a', 'b'}).End();
  bf.OnFileRestored = [&](TObject*, std::string& f, std::unique_ptr<TFileStream>& s) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FileName(), f);
    // The stream still stands at the end of the data, so the byte is appended to "ab". Writing
    // also changes the file's modified time, so the stamp has to be set after the handler returns.
    s->Write("c", 1);  // the handler may still use the open target
  };
  ASSERT_TRUE(RestoreBytes(ar.bytes(), tmp.path()));
  EXPECT_EQ(ReadText(tmp / "S"), "abc");
  EXPECT_EQ(StampOf(tmp / "S"), kStampA);  // stamped after the handler wrote
}

}  // namespace
}  // namespace arv::test
