// Every way a restore can fail: what is raised, what becomes an error code,
// what stays on disk, and that nothing is left open.
#include <gtest/gtest.h>

#include <functional>

#include "archive_bytes.h"
#include "base/platform.h"
#include "event_log.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

// Builds archives byte by byte, restores them into temporary folders and checks how each failure
// shows itself. A test writes the bytes to disk, attaches the event log where events matter, calls
// Restore, and then looks at the exception or return value, the event lines, the message boxes and
// the files left behind. Most tests run a table of cases through the same restore object, so the
// loops set the log, the handlers or the path option again before each run. The log must be
// attached before Restore, and a test's own handler assigned after that, or the log's would take
// its place.
class FailuresTest : public ::testing::Test {
 protected:
  TTempDir tmp;
  TFakeHost host;
  // Takes the host declared above it. Members are built in the order they are declared and
  // destroyed in reverse, so host must stay ahead of this line to outlive it.
  TScopedHost scoped{host};
  TBackupFile bf;
  TEventLog log;
};

// A folder under the archive's name is no archive either.
TEST_F(FailuresTest, MissingArchiveReturnsFalseWithNoEvent) {
  MakeDirectory(tmp / "folder.arv");
  // With handlers attached a failure would show in the log, and without them in a message box.
  // Checking both lines and boxes therefore proves that a missing archive is reported by the
  // return value alone.
  log.Attach(bf);
  for (const char* name : {"nothing.arv", "folder.arv"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(bf.Restore(tmp / name, tmp.path()));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(host.boxes.empty());
  }
}

TEST_F(FailuresTest, RaisedFailuresCarryTheirTextAndLeaveWholeEarlierFilesAndNoDescriptor) {
  // One complete file with no end word after it. Used alone it is the "no end word" case; used as
  // a prefix it gives the later cases an earlier file whose fate can be checked.
  Bytes first = TArchiveBytes().Header(4).Entry("C:\\FIRST").Section({'o', 'k'}).bytes();
  // Puts the whole first file ahead of a damaged tail. The bytes are returned by value, so each
  // case owns its archive and nothing refers to the local builder.
  auto after = [&](std::function<void(TArchiveBytes&)> rest) {
    TArchiveBytes ar;
    ar.Raw(first);
    rest(ar);
    return ar.bytes();
  };
  struct Case {
    const char* name;
    Bytes archive;
    const char* message;
    // True if FIRST must stand under its own name with its full content once the failure has been
    // raised.
    bool firstRestored;
    std::function<void(TBackupFile&)> prepare = {};
  } cases[] = {
      {"empty file", {}, "Cannot read archive", false},
      {"short header", TArchiveBytes().Name("Demo").Int32(10).bytes(), "Cannot read archive", false},
      {"negative title length", TArchiveBytes().Int32(-1).Int32(1).Int32(0).End().bytes(), "Cannot read archive",
       false},
      {"title longer than the file", TArchiveBytes().Int32(1000).bytes(), "Cannot read archive", false},
      // Where the entry after a file cannot be read, nothing shows that the
      // file is whole (a continuation marker could have stood there): it
      // does not take its name. Once that entry is read, the file is whole.
      {"no end word", first, "Stream read error", false},
      {"length word cut", after([](auto& a) { a.Raw({5, 0}); }), "Stream read error", false},
      {"name cut", after([](auto& a) { a.Int32(10).Text("C:\\AB"); }), "Stream read error", false},
      {"huge name length", after([](auto& a) { a.Int32(0x7FFFFFFF).Text("C:\\"); }), "Stream read error", false},
      {"stamp cut", after([](auto& a) { a.Name("C:\\X").Raw({1, 2}); }), "Stream read error", true},
      {"skipped entry with a wrong magic", after([](auto& a) { a.Entry("FILE:LIST").Text("EC2A").End(); }),
       "Invalid archive type", true},
      {"skipped entry cut inside", after([](auto& a) { a.Entry("FILE:LIST").Magic().Stored(Bytes(50, 1)); }),
       "Stream read error", true},
      {"skipped entry cut in a payload",
       after([](auto& a) { a.Entry("FILE:LIST").Magic().Int32(-100).Raw(Bytes(10, 1)); }), "Stream read error",
       true},
      {"target path without a directory",
       after([](auto& a) { a.Entry("C:\\NODIR").Section({1}).End(); }), "Unable to create directory", true,
       [](TBackupFile& b) {
         // Cuts the target down to a bare name with no directory part, which is what raises the
         // error here. Testing the ending leaves FIRST alone, so it is still restored before the
         // failure.
         b.OnRestoreFile = [](TObject*, std::string& f, std::int32_t, bool&) {
           if (f.ends_with("NODIR")) f = "NODIR";
         };
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir out;
    WriteFile(tmp / "a.arv", c.archive);
    // The log is reused, so the lines of the case before are dropped first. A case's own handler
    // is assigned after Attach and so is the one in force during the restore.
    log = {};
    log.Attach(bf);
    if (c.prepare) c.prepare(bf);
    // Counted once the archive has been written and closed. The second count comes after the catch
    // block, when unwinding has destroyed the locals of Restore, so a higher number means a
    // descriptor leaked on the error path.
    int fds = OpenDescriptorCount();
    try {
      bf.Restore(tmp / "a.arv", out.path());
      ADD_FAILURE() << "nothing raised";
    } catch (const EBackupError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(OpenDescriptorCount(), fds);
    // The existence check comes first so that ReadText is not called for a file that never took
    // its name.
    EXPECT_EQ(Exists(out / "FIRST") && ReadText(out / "FIRST") == "ok", c.firstRestored);
    // "progress 100 " is 13 characters long, so a line of exactly that size has no file name after
    // it and is the report that ends a whole run. A line such as "progress 100 " followed by a
    // path is longer and is allowed, since a single file may well have finished.
    for (auto& l : log.lines) EXPECT_FALSE(l.starts_with("progress 100 ") && l.size() == 13) << "final progress";
    EXPECT_TRUE(host.boxes.empty());
  }
}

// Reproducible builds often date every file 1 January 1970; such an archive
// and such volumes exist like any other.
TEST_F(FailuresTest, ArchiveDatedBefore1980IsFound) {
  TArchiveBytes v1, v2;
  // The file is split across two volumes: "a" here, then a marker naming "002", then "b" in the
  // second. Reading "ab" at the end shows that both volumes were found.
  v1.Header(2).Entry("C:\\F").Section({'a'}).Marker("002");
  v2.Section({'b'}).End();
  WriteFile(tmp / "a.arv", v1.bytes());
  WriteFile(tmp / "a.002", v2.bytes());
  // Done after both writes, because writing a file sets its modified time to now.
  for (const char* name : {"a.arv", "a.002"}) SetModifiedTime(tmp / name, 0);
  EXPECT_TRUE(bf.Restore(tmp / "a.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out/F"), "ab");
}

// Without a stream the special name raises an error, unlike the name of a missing file, for which
// Restore quietly returns false.
TEST_F(FailuresTest, StreamSourceWithoutAStream) {
  try {
    bf.Restore(":STREAM", tmp.path());
    ADD_FAILURE() << "nothing raised";
  } catch (const EBackupError& e) {
    EXPECT_STREQ(e.what(), "Cannot read archive");
  }
}

// These failures belong to one file being written, so Restore returns false and sets an error code
// where damage between files raises an exception.
TEST_F(FailuresTest, FailuresWhileWritingBecomeErrorCodeOne) {
  struct Case {
    const char* name;
    // Appends the failing entry between FIRST and NEVER. The first shows that earlier work is
    // kept, the second that the run does not go on to later entries.
    std::function<void(TArchiveBytes&)> entry;
    const char* detail;  // a part of the failure that is kept for the caller
    std::function<void(const TTempDir&)> prepare = {};  // readies the restore directory
  } cases[] = {
      {"wrong magic", [](auto& a) { a.Entry("C:\\BAD").Text("EC3").Raw({0}).End(); }, "Invalid archive type"},
      {"magic of three letters and a fourth", [](auto& a) { a.Entry("C:\\BAD").Text("EC2A").End(); },
       "Invalid archive type"},
      {"volume ends inside the file", [](auto& a) { a.Entry("C:\\BAD").Magic().Stored(Bytes(10, 1)).Int32(-50); },
       "Stream read error"},
      {"target cannot be created", [](auto& a) { a.Entry("C:\\BAD").Section({1}).End(); }, "Cannot create file",
       [](const TTempDir& out) { MakeDirectory(out / "BAD"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir out;
    TArchiveBytes ar;
    ar.Header(10).Entry("C:\\FIRST").Section({'o', 'k'});
    c.entry(ar);
    ar.Entry("C:\\NEVER").Section({1}).End();
    WriteFile(tmp / "a.arv", ar.bytes());
    // Runs once the output folder exists and before the restore. The last case plants a folder
    // named BAD there, so a file of that name cannot be created.
    if (c.prepare) c.prepare(out);
    log = {};
    log.Attach(bf);
    int fds = OpenDescriptorCount();
    EXPECT_FALSE(bf.Restore(tmp / "a.arv", out.path()));
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_EQ(bf.ErrorCode(), 1);
    EXPECT_NE(bf.ErrorDetail().find(c.detail), std::string::npos) << bf.ErrorDetail();
    EXPECT_EQ(ReadText(out / "FIRST"), "ok");
    EXPECT_FALSE(Exists(out / "NEVER"));
    // Stops the test here if there are too few lines: the size is unsigned, so size() - 2 would
    // wrap round to a huge index.
    ASSERT_GE(log.lines.size(), 2u);
    // The two spaces enclose an empty file name, so this is the closing report of the run. It has
    // to come before the error line, which is the last event.
    EXPECT_EQ(log.lines[log.lines.size() - 2], "progress 100  stopped");
    EXPECT_EQ(log.lines.back(), "error 1 Cannot read file");
  }
}

// The log is deliberately not attached: with no error handler the failure goes to the host's
// message box, which the fake host records.
TEST_F(FailuresTest, ErrorBoxWhenNoErrorHandlerIsAssigned) {
  TArchiveBytes ar;
  ar.Header(1).Entry("C:\\BAD").Text("XXXX").End();
  WriteFile(tmp / "a.arv", ar.bytes());
  EXPECT_FALSE(bf.Restore(tmp / "a.arv", tmp.path()));
  ASSERT_EQ(host.boxes.size(), 1u);
  // The code's own text, then which file and why.
  EXPECT_EQ(host.boxes[0].text, "Cannot read file\n\n" + tmp / "BAD" + ": Invalid archive type");
  EXPECT_EQ(host.boxes[0].caption, "Error");
  EXPECT_EQ(host.boxes[0].icon, TMsgIcon::Error);
  EXPECT_EQ(host.boxes[0].buttons, TMsgButtons::Ok);
}

TEST_F(FailuresTest, ProgressHandlerThatThrowsFailsTheFile) {
  TArchiveBytes ar;
  ar.Header(2).Entry("C:\\P", kStampB).Section({'a', 'b'}).End();
  WriteFile(tmp / "a.arv", ar.bytes());
  log.Attach(bf);
  // Replaces the progress handler the log has just set and leaves its others in place. Reports
  // with an empty name are let through, so the exception comes from a report about the file
  // itself.
  bf.OnProgress = [](TObject*, std::string f, TPercentage, bool&) {
    if (!f.empty()) throw std::runtime_error("handler gave up");
  };
  EXPECT_FALSE(bf.Restore(tmp / "a.arv", tmp.path()));
  EXPECT_EQ(bf.ErrorCode(), 1);
  EXPECT_FALSE(Exists(tmp / "P")) << "a failed file never takes its name";
  // The restored event is still expected for the failed file, so that event alone does not prove
  // the file is on disk. The / binds tighter than the +, so the path is joined before the prefix
  // is added.
  EXPECT_TRUE(log.Has("restored " + tmp / "P"));
}

TEST_F(FailuresTest, HostileNamesAreRefusedAndNothingLandsOutside) {
  // Forty steps up are meant to exceed the depth of the temporary folder, so the path would reach
  // the root and then go down into tmp.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "..\\";
  struct Case {
    const char* name;
    std::string stored;
    bool fullPath;
    bool emptyDir;
  } cases[] = {
      {"dot-dot file name", "..", false, false},
      {"dot-dot with full path", "C:\\a\\..\\..\\x", true, false},
      {"forty levels up", forty + "tmp\\evil.txt", true, false},
      {"forward slashes", "C:\\a/../../x", true, false},
      {"relative climb, full path", "..\\..\\x", true, false},
      {"climb with an empty restore directory", "C:\\tmp\\..\\..\\x", false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir out;
    TArchiveBytes ar;
    ar.Header(1).Entry(c.stored).Section({'!'}).End();
    WriteFile(tmp / "a.arv", ar.bytes());
    bf.SetRestoreFullPath(c.fullPath);
    // A refused name raises EArchiveError; it does not end as error code 1 the way a failed write
    // does.
    try {
      // The folder "in" does not exist yet, so finding it afterwards would mean that something was
      // created before the name was refused.
      bf.Restore(tmp / "a.arv", c.emptyDir ? "" : out / "in");
      ADD_FAILURE() << "not refused";
    } catch (const EArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find(c.stored), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Exists(out / "in"));
    // The place a climb of one level would reach: "C:\a\..\..\x" under out/in goes into a, back to
    // in, up to out, and ends at out/x.
    EXPECT_FALSE(Exists(out / "x"));
  }
}

TEST_F(FailuresTest, SymbolicLinkAtTheTargetIsReplacedNotWrittenThrough) {
  ARV_SKIP_ON_WINDOWS("no symbolic links to plant");
  WriteText(tmp / "victim", "precious");
  MakeDirectory(tmp / "out");
  MakeSymlink(tmp / "victim", tmp / "out/F");
  TArchiveBytes ar;
  ar.Header(3).Entry("C:\\F").Section({'n', 'e', 'w'}).End();
  WriteFile(tmp / "a.arv", ar.bytes());
  ASSERT_TRUE(bf.Restore(tmp / "a.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "victim"), "precious");
  // Content alone would not settle it, because reading through a link could also give "new". The
  // kind of the entry itself shows that a plain file now stands where the link was.
  auto status = platform::EntryStatus(tmp / "out/F");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Kind, platform::TEntryKind::File);
  EXPECT_EQ(ReadText(tmp / "out/F"), "new");
}

// A directory that cannot be made fails its file as the file itself would:
// the run stops, says which directory and why, and never ends in success.
TEST_F(FailuresTest, DirectoryThatCannotBeCreatedFailsTheFile) {
#ifdef _WIN32
  const std::string kNotADirectory;  // the system's own wording, which differs between its versions
#else
  const std::string kNotADirectory = "Not a directory";
#endif
  WriteText(tmp / "blocker", "a file where a folder should be");
  struct Case {
    const char* name;
    std::string restoreDir;
    std::string stored;
    // The path that blocks the way, which need not be the folder asked for: restoring into
    // blocker/sub must name blocker.
    std::string directory;  // named in the detail
    std::string reason;
  } cases[] = {
      {"a file where a folder of the archive goes", tmp.path(), "C:\\blocker\\F", tmp / "blocker", kNotADirectory},
      {"a file where the restore directory goes", tmp / "blocker/sub", "C:\\F", tmp / "blocker", kNotADirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TArchiveBytes ar;
    ar.Header(2).Entry(c.stored).Section({1}).Entry("C:\\G").Section({2}).End();
    WriteFile(tmp / "a.arv", ar.bytes());
    // Needed for the first case: with full paths on, the stored folder "blocker" becomes part of
    // the target and meets the plain file of that name.
    bf.SetRestoreFullPath(true);
    TEventLog events;
    events.Attach(bf);
    EXPECT_FALSE(bf.Restore(tmp / "a.arv", c.restoreDir));
    EXPECT_EQ(bf.ErrorCode(), 1);
    EXPECT_NE(bf.ErrorDetail().find("Cannot create directory \"" + c.directory + "\". " + c.reason),
              std::string::npos)
        << bf.ErrorDetail();
    EXPECT_TRUE(events.Has("error 1 Cannot read file"));
    EXPECT_FALSE(Exists(tmp / "G"));
  }
}

}  // namespace
}  // namespace arv::test
