// Archives over several volumes: the disk requests, the next volume's path,
// files cut at a boundary, cancelling, and the failures at a boundary.
#include <gtest/gtest.h>

#include <functional>

#include "archive_bytes.h"
#include "base/paths.h"
#include "base/platform.h"
#include "event_log.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

// Builds small archives of one to three volumes in a temporary directory, restores them through a
// shared TBackupFile, and checks the files, events and errors that come out. Volumes go into tmp
// and restored files into out; TFakeHost keeps the message boxes shown, and TEventLog, once
// attached, keeps the events. A disk request goes to OnNeedDisk when that is set and to a message
// box otherwise, so a test picks its route before it calls Restore. Since bf lives through several
// restores in some tests, loops over cases must reset the handlers, boxes or logs they count on.
class VolumesTest : public ::testing::Test {
 public:
  void Write(const std::string& name, const TArchiveBytes& volume) { WriteFile(tmp / name, volume.bytes()); }
  std::string Out(const std::string& name) { return out / name; }
  // Leaves something at path that exists but cannot be opened for reading:
  // a dangling link on Linux, a file held open unshared on Windows.
  void BlockOpening(const std::string& path) {
    // The link has a directory entry, but opening it follows the link to a name that is not there,
    // so the open fails.
    if (kNativePathStyle == TPathStyle::Posix) return MakeSymlink(tmp / "gone", path);
    platform::TErrorCode err = 0;
    blocker = platform::OpenFile(path, platform::TFileAccess::CreateReplacing, err);
    // A fatal assertion leaves only this function; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(blocker) << platform::ErrorMessage(err);
  }
  TTempDir tmp, out;
  // Kept in the fixture because the file is blocked only while this handle stays open; assigning
  // an empty handle releases it.
  platform::TFileHandle blocker;
  TFakeHost host;
  // Declared after host, so it is destroyed before the host it was given.
  TScopedHost scoped{host};
  TBackupFile bf;
  TEventLog log;
};

// READ.TXT's first 16 KiB compressed end the first volume; its last 4 KiB,
// stored, open the second, and A.INI follows.
TEST_F(VolumesTest, FileCutAfterItsFirstBlockThenASecondFileByteForByte) {
  // 20480 and 100 bytes add up to the 20580 given in the header, the total that the percentages
  // below are measured against.
  Bytes read = Pattern(20480), ini = Pattern(100, 7);
  Bytes head(read.begin(), read.begin() + 16384), tail(read.begin() + 16384, read.end());
  TArchiveBytes v1, v2;
  v1.Header(20580, "Demo").Entry("C:\\DEMO\\READ.TXT", kStampA).Magic().Compressed(head).End().Marker("002");
  v2.Magic().Stored(tail).End().Entry("C:\\DEMO\\A.INI", kStampB).Magic().Stored(ini).End().End();
  EXPECT_EQ(v1.size(), 68 + Deflate(head).size());
  // The stored data is 4096 + 100 = 4196 bytes; the remaining 49 are the framing around it,
  // including A.INI's name and stamp.
  EXPECT_EQ(v2.size(), 4245u);
  Write("setup.arv", v1);
  Write("setup.002", v2);
  log.Attach(bf);
  ASSERT_TRUE(bf.Restore(tmp / "setup.arv", out.path()));
  EXPECT_EQ(ReadFile(Out("READ.TXT")), read);
  EXPECT_EQ(ReadFile(Out("A.INI")), ini);
  EXPECT_EQ(StampOf(Out("READ.TXT")), kStampA);
  EXPECT_EQ(StampOf(Out("A.INI")), kStampB);
  // Percentages are cut, not rounded: 16384 of 20580 is 79.6 and gives 79, 20480 is 99.5 and gives
  // 99. Each of the three parts reports twice, and the last 100 closes the restore.
  EXPECT_EQ(log.percents, (std::vector<int>{79, 79, 99, 99, 100, 100, 100}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Please insert disk 2 and click OK to continue.");
  EXPECT_EQ(host.boxes[0].caption, "Information");
  EXPECT_EQ(host.boxes[0].icon, TMsgIcon::Information);
  EXPECT_EQ(host.boxes[0].buttons, TMsgButtons::OkCancel);
  // READ.TXT is announced once but reported restored once per volume that holds a part of it. The
  // closing progress line carries no file name, which is why it ends in a space.
  std::vector<std::string> want = {"restore-file " + Out("READ.TXT"), "progress 79 " + Out("READ.TXT"),
                                   "progress 79 " + Out("READ.TXT"), "restored " + Out("READ.TXT"),
                                   "progress 99 " + Out("READ.TXT"), "progress 99 " + Out("READ.TXT"),
                                   "restored " + Out("READ.TXT"),     "restore-file " + Out("A.INI"),
                                   "progress 100 " + Out("A.INI"),    "progress 100 " + Out("A.INI"),
                                   "restored " + Out("A.INI"),        "progress 100 "};
  EXPECT_EQ(log.lines, want);
}

// One file cut over two volumes; the marker's number is the case's.
void CutArchive(const std::string& number, const std::string& first, const std::string& next) {
  TArchiveBytes v1, v2;
  // The total of 4 counts both parts, "ab" here and "cd" in the next volume. This volume stops at
  // its marker; the archive's end word comes only in the second.
  v1.Header(4).Entry("C:\\CUT", kStampB).Section({'a', 'b'}).Marker(number);
  v2.Section({'c', 'd'}).End();
  WriteFile(first, v1.bytes());
  // An empty next leaves the second volume unwritten, so a test can supply it later or put
  // something else in its place.
  if (!next.empty()) WriteFile(next, v2.bytes());
}

// The marker's text serves twice: as the new extension, and without its leading zeros as the disk
// in the prompt. So "010" opens setup.010 but asks for disk 10, and "000" leaves nothing to show.
// The box takes that text as it is, with no conversion to a number. A dot in a folder's name, as
// in dir.v/archive, must not be taken for the start of an extension.
TEST_F(VolumesTest, PromptNamesTheDiskAndThePathFollowsTheNumber) {
  struct Case {
    const char* number;
    const char* first;
    const char* next;
    const char* disk;
  } cases[] = {
      {"002", "setup.arv", "setup.002", "2"},
      {"010", "setup.arv", "setup.010", "10"},
      {"100", "setup.arv", "setup.100", "100"},
      {"000", "setup.arv", "setup.000", ""},
      {"002", "archive", "archive.002", "2"},
      {"002", "dir.v/archive", "dir.v/archive.002", "2"},
      {"0021", "setup.arv", "setup.002", "2"},  // only three digits count
      {"7", "setup.arv", "setup.7", "7"},
      {"-01", "setup.arv", "setup.-01", "-01"},  // shown as it stands: only zeros are dropped
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.number + std::string(" ") + c.first);
    TTempDir dir, dest;
    MakeDirectory(dir / "dir.v");
    CutArchive(c.number, dir / c.first, dir / c.next);
    // The host keeps boxes from earlier cases, and the check below expects exactly one.
    host.boxes.clear();
    ASSERT_TRUE(bf.Restore(dir / c.first, dest.path()));
    EXPECT_EQ(ReadText(dest / "CUT"), "abcd");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Please insert disk " + std::string(c.disk) + " and click OK to continue.");
  }
}

// A folder under the volume's name is not the volume: the prompt comes again.
TEST_F(VolumesTest, OkWhileTheVolumeIsMissingAsksAgain) {
  CutArchive("002", tmp / "setup.arv", "");
  int asked = 0;
  host.onBox = [&](const TShownBox&) {
    if (++asked == 1) MakeDirectory(tmp / "setup.002");
    // The first request finds nothing and leaves a folder behind, the second finds that folder and
    // changes nothing, and the third swaps it for the real volume. Fewer than three requests would
    // mean that the folder had been accepted.
    if (asked == 3) {
      RemoveTree(tmp / "setup.002");
      CutArchive("002", tmp / "setup.arv", tmp / "setup.002");
    }
  };
  ASSERT_TRUE(bf.Restore(tmp / "setup.arv", out.path()));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(ReadText(Out("CUT")), "abcd");
}

// The cut file stays without its name (nameless, or under a temporary one)
// across the prompt; Cancel there removes it, so that no part of it ever
// stands under its name.
TEST_F(VolumesTest, CancelAtThePromptLeavesNoPartOfTheCutFile) {
  CutArchive("002", tmp / "setup.arv", tmp / "setup.002");
  std::vector<std::string> atPrompt;
  // The directory is listed while the prompt is open, because the cut file is gone once Restore
  // returns. The list may be empty where the file has no name at all, and the loop below then has
  // nothing to check.
  host.onBox = [&](const TShownBox&) {
    platform::TErrorCode err = 0;
    atPrompt = platform::ListDirectory(out.path(), err);
  };
  host.answers = {TMsgResult::Cancel};
  log.Attach(bf);
  EXPECT_FALSE(bf.Restore(tmp / "setup.arv", out.path()));
  for (const auto& name : atPrompt) EXPECT_TRUE(name.starts_with(".arv-")) << name;
  platform::TErrorCode err = 0;
  EXPECT_TRUE(platform::ListDirectory(out.path(), err).empty());
  // Cancelling is not an error: the closing progress event still comes, marked as stopped, and the
  // error code stays 0.
  EXPECT_EQ(log.lines.back(), "progress 100  stopped");
  EXPECT_EQ(bf.ErrorCode(), 0);
  EXPECT_EQ(host.boxes.size(), 1u);  // the prompt, and no error box
}

// Unlike the message box, the handler needs an integer. The text is read as decimal, so "010" is
// 10, and a negative value wraps at 65536: -1 becomes 65535 and -99 becomes 65437.
TEST_F(VolumesTest, NeedDiskHandlerGetsTheDiskIdAndIsAskedUntilTheVolumeIsThere) {
  // A signed number is taken as the integer it reads as, cut to 16 bits.
  struct Case {
    const char* number;
    int id;
  } cases[] = {{"010", 10}, {"-01", 65535}, {"-99", 65437}, {"+07", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    TTempDir dir, dest;
    std::string first = dir / "setup.arv", next = dir / ("setup." + std::string(c.number));
    CutArchive(c.number, first, "");
    std::vector<int> ids;
    bf.OnNeedDisk = [&](TObject* sender, std::uint16_t id, bool& go) {
      EXPECT_EQ(sender, &bf);
      EXPECT_TRUE(go);
      ids.push_back(id);
      // The volume appears only during the second request, so the same id must be seen twice
      // before the restore goes on.
      if (ids.size() == 2) CutArchive(c.number, first, next);
    };
    ASSERT_TRUE(bf.Restore(first, dest.path()));
    EXPECT_EQ(ids, (std::vector<int>{c.id, c.id}));
    EXPECT_EQ(ReadText(dest / "CUT"), "abcd");
  }
  EXPECT_TRUE(host.boxes.empty());
}

// Each volume's part ends with its own OnFileRestored for the same path, so three parts give three
// reports, while the two boundaries between them give two boxes.
TEST_F(VolumesTest, FileOverThreeVolumesIsAppendedTwiceAndReportedThreeTimes) {
  TArchiveBytes v1, v2, v3;
  v1.Header(6).Entry("C:\\LONG").Section({'1', '1'}).Marker("002");
  v2.Section({'2', '2'}).Marker("003");
  v3.Section({'3', '3'}).End();
  Write("setup.arv", v1);
  Write("setup.002", v2);
  Write("setup.003", v3);
  std::vector<std::string> restored;
  bf.OnFileRestored = [&](TObject*, std::string& f, std::unique_ptr<TFileStream>&) { restored.push_back(f); };
  ASSERT_TRUE(bf.Restore(tmp / "setup.arv", out.path()));
  EXPECT_EQ(ReadText(Out("LONG")), "112233");
  EXPECT_EQ(restored, std::vector<std::string>(3, Out("LONG")));
  EXPECT_EQ(host.boxes.size(), 2u);
}

// The two names are skipped for different reasons: SKIPPED is not in out, which rmExisting
// requires, and FILE:LIST is never written as a file. AFTER is created beforehand so that the same
// mode lets it through.
TEST_F(VolumesTest, ContinuationOfASkippedFileIsPassedOver) {
  for (const char* name : {"C:\\SKIPPED", "FILE:LIST"}) {
    SCOPED_TRACE(name);
    TArchiveBytes v1, v2;
    v1.Header(3).Entry(name).Section({'a'}).Marker("002");
    v2.Section({'b', 'c'}).Entry("C:\\AFTER").Section({'z'}).End();
    Write("setup.arv", v1);
    Write("setup.002", v2);
    bf.SetRestoreMode(TRestoreMode::rmExisting);
    WriteText(Out("AFTER"), "old");
    log = {};
    log.Attach(bf);
    ASSERT_TRUE(bf.Restore(tmp / "setup.arv", out.path()));
    EXPECT_FALSE(Exists(Out("SKIPPED")));
    EXPECT_EQ(ReadText(Out("AFTER")), "z");
    // Bytes passed over do not count as done: after the three skipped bytes, the single byte of
    // AFTER is 1 of 3, or 33 percent. The 100 is the closing event.
    EXPECT_EQ(log.percents, (std::vector<int>{33, 33, 100}));
  }
}

TEST_F(VolumesTest, MarkerBeforeAnyFileEntryAppendsToNothing) {
  // An earlier restore leaves its last target behind; a marker that comes
  // first in the next archive must not continue that file.
  TArchiveBytes one;
  one.Header(2).Entry("C:\\EARLIER").Section({'o', 'k'}).End();
  Write("one.arv", one);
  // This must run on the same bf as the restore below, or there would be no earlier target to
  // continue by mistake.
  ASSERT_TRUE(bf.Restore(tmp / "one.arv", out.path()));
  TArchiveBytes v1, v2;
  v1.Header(3).Marker("002");
  v2.Section({'x', 'y', 'z'}).Entry("C:\\NEW").Section({'n'}).End();
  Write("setup.arv", v1);
  Write("setup.002", v2);
  log.Attach(bf);
  ASSERT_TRUE(bf.Restore(tmp / "setup.arv", out.path()));
  EXPECT_EQ(ReadText(Out("EARLIER")), "ok");
  EXPECT_EQ(ReadText(Out("NEW")), "n");
  // The three bytes before NEW belong to no file and are not counted, so its one byte gives 33
  // percent of 3.
  EXPECT_EQ(log.percents, (std::vector<int>{33, 33, 100}));
}

// These failures leave Restore as an EBackupError instead of becoming an error code. Each case
// also checks how often the cut file was reported, that the closing progress event did not come,
// and that no descriptor stays open.
TEST_F(VolumesTest, FailuresAtAVolumeBoundaryAreRaised) {
  struct Case {
    const char* name;
    std::function<void(VolumesTest&)> setup;
    const char* message;  // what() begins with this
    bool reportedAfterFirstPart;  // OnFileRestored ran for the cut file's second part
    bool fromStream = false;      // the restore reads an open stream instead of the file
  } cases[] = {
      {"disk number that is no number",
       [](VolumesTest& t) {
         TArchiveBytes v1;
         v1.Header(2).Entry("C:\\CUT").Section({'a'}).Marker("000");
         t.Write("setup.arv", v1);
         // "000" loses all its zeros and leaves an empty text, which fails to convert before the
         // handler could be given an id. The handler must therefore not run.
         t.bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) { ADD_FAILURE() << "handler raised"; };
       },
       "'' is not a valid integer value", false},
      {"disk number with letters",
       [](VolumesTest& t) {
         TArchiveBytes v1;
         v1.Header(2).Entry("C:\\CUT").Section({'a'}).Marker("0x1");
         t.Write("setup.arv", v1);
         t.bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
       },
       "'x1' is not a valid integer value", false},
      {"next volume cannot be opened",
       [](VolumesTest& t) {
         CutArchive("002", t.tmp / "setup.arv", "");
         t.BlockOpening(t.tmp / "setup.002");
       },
       "Cannot open file \"", false},
      {"leading section with a wrong magic",
       [](VolumesTest& t) {
         CutArchive("002", t.tmp / "setup.arv", "");
         WriteText(t.tmp / "setup.002", std::string("EC2\1") + std::string(4, '\0'));
       },
       "Invalid archive type", true},
      {"leading section cut short",
       [](VolumesTest& t) {
         CutArchive("002", t.tmp / "setup.arv", "");
         // The block is whole but no End() follows it, so the reader runs out of bytes where it
         // looks for what comes next.
         WriteFile(t.tmp / "setup.002", TArchiveBytes().Magic().Stored({'c', 'd'}).bytes());
       },
       "Stream read error", true},
      {"continuation inside a stream source",
       [](VolumesTest& t) {
         TArchiveBytes v1;
         v1.Header(2).Entry("C:\\CUT").Section({'a'}).Marker("002");
         t.Write("setup.arv", v1);
       },
       "Invalid archive type", false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBackupFile fresh;
    // Handlers left by the case before would answer this one's disk request; with both cleared, it
    // goes to the message box unless setup installs a handler.
    bf.OnNeedDisk = nullptr;
    host.onBox = nullptr;
    c.setup(*this);
    int restored = 0;
    bf.OnFileRestored = [&](TObject*, std::string&, std::unique_ptr<TFileStream>&) { ++restored; };
    bool progressAt100 = false;
    // Only the closing progress event has an empty file name, so this notes whether the restore
    // got as far as reporting its end.
    bf.OnProgress = [&](TObject*, std::string f, TPercentage, bool&) { progressAt100 |= f.empty(); };
    // Counted after setup, so that a handle held by blocker is in both counts, and before source
    // is opened, which is why source is reset before the second count.
    int fds = OpenDescriptorCount();
    std::unique_ptr<TFileStream> source;
    std::string name = tmp / "setup.arv";
    if (c.fromStream) {
      source = std::make_unique<TFileStream>(name, TFileMode::OpenRead);
      bf.SetSourceStream(source.get());
      name = ":STREAM";
    }
    try {
      bf.Restore(name, out.path());
      ADD_FAILURE() << "nothing raised";
    } catch (const EBackupError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
    source.reset();
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_EQ(restored, c.reportedAfterFirstPart ? 2 : 1);
    EXPECT_FALSE(progressAt100);
    // The handle is released before the file is removed, since Windows does not delete a file held
    // open unshared. Removing it keeps this case's second volume from reaching the next case.
    blocker = {};
    RemoveFile(tmp / "setup.002");
  }
}

TEST_F(VolumesTest, CompressionFailureInTheLeadingSectionIsErrorCodeSix) {
  TArchiveBytes v1, v2;
  Bytes bad = Deflate(Pattern(50));
  // One flipped bit in the last byte is enough to make the compressed stream fail.
  bad.back() ^= 1;
  v1.Header(4).Entry("C:\\CUT").Section({'a', 'b'}).Marker("002");
  v2.Magic().CompressedStream(bad).End().Entry("C:\\NEVER").Section({1}).End();
  Write("setup.arv", v1);
  Write("setup.002", v2);
  log.Attach(bf);
  // The first part, "ab", was already taken in without error, yet the failure in the second volume
  // must discard the whole file and end the restore before NEVER.
  EXPECT_FALSE(bf.Restore(tmp / "setup.arv", out.path()));
  EXPECT_EQ(bf.ErrorCode(), 6);
  EXPECT_FALSE(Exists(Out("CUT")));
  EXPECT_FALSE(Exists(Out("NEVER")));
  EXPECT_EQ(log.lines.back(), "error 6 Compression error");
}

// A block no reader can hold fails the cut file whichever part of it holds the block.
TEST_F(VolumesTest, OversizedBlockInTheLeadingSectionFailsTheCutFile) {
  TArchiveBytes v1, v2;
  v1.Header(4).Entry("C:\\CUT", kStampB).Section({'a', 'b'}).Marker("002");
  // 16385 is one byte more than the 16384-byte block that the first test restores.
  v2.Magic().Stored(Bytes(16385, 'x')).End().Entry("C:\\NEVER").Section({1}).End();
  Write("setup.arv", v1);
  Write("setup.002", v2);
  log.Attach(bf);
  EXPECT_FALSE(bf.Restore(tmp / "setup.arv", out.path()));
  EXPECT_EQ(bf.ErrorCode(), 1);
  // The exact size is looked for in the detail, so that another failure with error code 1 cannot
  // pass for this one.
  EXPECT_NE(bf.ErrorDetail().find("a block of 16385 bytes"), std::string::npos) << bf.ErrorDetail();
  EXPECT_FALSE(Exists(Out("CUT")));
  EXPECT_FALSE(Exists(Out("NEVER")));
  EXPECT_EQ(log.lines.back(), "error 1 Cannot read file");
}

}  // namespace
}  // namespace arv::test
