// The install record and what is done with it: written before an install
// places anything and again at its end, merged over an earlier install,
// never reached through a link; verify names each difference; uninstall
// removes only what is still as installed and nothing through a planted link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/errors.h"
#include "base/file_services.h"
#include "base/paths.h"
#include "fake_host.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "restore/install_record.h"
#include "restore/installed_tree.h"
#include "restore/manifest_restore.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

// Checks the install record from its text form to its use by verify and uninstall. The first two
// tests only format and parse text; the others build a small product under src, pack it into
// setup.arv, install that into out and read back the record kept in records. Those folders, all in
// one temporary directory, are the state the steps share, so a test has to call MakeProduct, Pack
// and Install in that order before it asks for the record. Tests then alter src or out by hand and
// compare what the next install, verify or uninstall makes of it.
TEST(RecordText, EveryNameComesBackExactly) {
  TInstallRecord record{"/opt/with\ttab", true, "complete", {}};
  record.Items.push_back({TItemKind::Directory, true, 0755, {}, {}, "new\nline"});
  // Tab and newline separate the fields and lines of the record and the backslash starts an
  // escape, so names holding them must be escaped on writing and restored on reading. The byte E9
  // on its own is not valid UTF-8 and must pass through unchanged.
  record.Items.push_back({TItemKind::File, false, 0600, DigestOf("x"), {}, "new\nline/back\\slash-\xE9"});
  record.Items.push_back({TItemKind::Link, false, 0777, {}, "../a\tb", "link"});
  record.Items.push_back({TItemKind::HardLink, false, 0600, DigestOf("x"), "new\nline/back\\slash-\xE9", "hard"});
  TInstallRecord back = ParseInstallRecord(FormatInstallRecord(record), "r");
  EXPECT_EQ(back.Target, record.Target);
  EXPECT_TRUE(back.TargetMade);
  EXPECT_EQ(back.Outcome, "complete");
  // Ends the test if the counts differ, since the loop uses one index for both lists.
  ASSERT_EQ(back.Items.size(), record.Items.size());
  for (std::size_t i = 0; i < back.Items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.Items[i].Kind, record.Items[i].Kind);
    EXPECT_EQ(back.Items[i].Made, record.Items[i].Made);
    EXPECT_EQ(back.Items[i].Mode, record.Items[i].Mode);
    EXPECT_EQ(back.Items[i].Digest, record.Items[i].Digest);
    EXPECT_EQ(back.Items[i].LinkTarget, record.Items[i].LinkTarget);
    EXPECT_EQ(back.Items[i].Path, record.Items[i].Path);
  }
}

TEST(RecordText, DamageIsRefusedNamingTheRecordAndLine) {
  const std::string head = "arv-install-record 1\ntarget\t/t\nmade\tno\noutcome\tcomplete\n";
  // A well-formed digest, so that a case about the mode or the path fails for that field and not
  // for this one.
  const std::string digest = DigestOf("x").Hex();
  struct TCase {
    // Each text breaks one rule. The mode 9644, for instance, is refused because 9 is not an octal
    // digit, and "../etc/passwd" because it climbs out of the target.
    std::string text, message;
  } cases[] = {
      {"arv-install-record 2\n", "line 1: not an install record of this version"},
      {"arv-install-record 1\ntarget\t/t\nmade\tperhaps\n", "line 3: \"made\" is neither yes nor no"},
      {head, "line 4: it ends early"},
      {head + "file\t0644\t" + digest + "\t-\ta\n", "line 5: it ends early"},
      {head + "fifo\t0644\t-\t-\ta\nend\n", "line 5: an unknown kind \"fifo\""},
      {head + "file\t9644\t" + digest + "\t-\ta\nend\n", "line 5: a bad mode"},
      {head + "file\t0644\tnot-hex\t-\ta\nend\n", "line 5: a bad digest"},
      {head + "file\t0644\t" + digest + "\t-\t../etc/passwd\nend\n", "line 5: a path that leaves the target"},
      {head + "link\t0777\t-\t/x\t/etc\nend\n", "line 5: a path that leaves the target"},
      {head + "dir\t0755\t-\t-\ta\\q\nend\n", "line 5: a bad escape"},
      {head + "end\nmore\n", "line 5: something follows the \"end\" line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseInstallRecord(c.text, "/records/x.record");
      ADD_FAILURE() << "accepted";
    } catch (const EArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("\"/records/x.record\" is damaged: " + c.message), std::string::npos)
          << e.what();
    }
  }
}

// Holds the folders and helpers for the tests that touch the disk. The helpers keep no results in
// memory: each one works on what stands in the temporary directory at the time of the call.
class InstallRecord : public ::testing::Test {
 protected:
  // The mask belongs to the whole process, so it is saved here and put back in TearDown. With 022
  // in force, the modes of newly created files and folders do not depend on the user running the
  // tests.
  void SetUp() override { FOldMask = ::umask(022); }
  void TearDown() override { ::umask(FOldMask); }

  // Takes a path with a leading slash, because the / operator is applied first and the + then only
  // appends text: tmp/src plus "/bin/tool". The mode is set by chmod after the write, so the mask
  // has no effect on it.
  void File(const std::string& rel, const std::string& content, unsigned mode = 0644) {
    std::string path = tmp / "src" + rel;
    ForceDirectories(DirectoryPart(path));
    WriteText(path, content);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  // Makes a tree with an executable, nested folders and a relative link. The name z-last.txt sorts
  // behind the others, and tests rely on it being placed last.
  void MakeProduct() {
    File("/bin/tool", "#!/bin/sh\n", 0755);
    File("/docs/readme.txt", "read me\n");
    File("/docs/more/notes.txt", "notes\n");
    File("/z-last.txt", "last\n");
    ASSERT_EQ(::symlink("../bin/tool", (tmp / "src/docs/tool").c_str()), 0);
  }
  void Pack() {
    // Some tests pack twice with a changed src, so the old archive is cleared away first; on the
    // first call there is none.
    RemoveFile(tmp / "setup.arv");
    pack::Pack(tmp / "setup.arv", pack::CollectFolderContents(tmp / "src", {}), {.SaveFileID = true});
  }
  // Installs into out as every front end does, its record kept in records.
  bool Install(const std::function<void(TBackupFile&)>& prepare = {}) {
    // A new object for each install, so a restore mode or handler set for one run does not carry
    // over into the next.
    TBackupFile bf;
    if (prepare) prepare(bf);
    TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"), {.RecordFolder = tmp / "records"});
    return run.Restore(tmp / "setup.arv", tmp / "out");
  }
  // ASSERT macros cannot be used in a function that returns a value. A missing record is therefore
  // noted as a failure and an empty one returned, which lets the caller go on without reading an
  // empty optional.
  TInstallRecord Record() {
    auto record = Store().Load(RecordTarget(tmp / "out"));
    EXPECT_TRUE(record);
    return record.value_or(TInstallRecord{});
  }
  // A new store for each call, so what a test reads comes from the record file and not from an
  // object that saved it earlier.
  TRecordStore Store() { return TRecordStore(tmp / "records"); }
  // Returns the first match, or null if the path is not listed. The pointer leads into the record
  // passed in, so that record must outlive it; a temporary lasts only to the end of the full
  // expression.
  const TRecordedItem* Item(const TInstallRecord& record, const std::string& path) {
    for (const auto& item : record.Items)
      if (item.Path == path) return &item;
    return nullptr;
  }
  static std::vector<std::string> Lines(const std::vector<TFinding>& findings) {
    // Indexed by the numeric value of the finding's kind, so the words must stay in the order of
    // that enumeration.
    const char* words[] = {"missing", "changed", "mode", "link", "extra"};
    std::vector<std::string> lines;
    // The wanted and the found value are added only where there is a wanted one: "mode bin/tool
    // 0755 0700", but plain "missing z-last.txt".
    for (const auto& f : findings)
      lines.push_back(std::string(words[static_cast<int>(f.Kind)]) + " " + f.Path +
                      (f.Want.empty() ? "" : " " + f.Want + " " + f.Have));
    return lines;
  }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  mode_t FOldMask;
};

// A record is read from its file a piece at a time: lines that straddle two
// pieces come back whole, and a record cut short is refused.
TEST_F(InstallRecord, ALongRecordIsReadBackWholeAndACutOneRefused) {
  TInstallRecord record{tmp / "out", false, "complete", {}};
  // The path lengths vary so that line ends fall at changing offsets. Item 100 gets the path
  // "d2/nnn100", since 100 % 7 is 2 and 100 % 97 is 3.
  for (int i = 0; i < 4000; ++i)
    record.Items.push_back({TItemKind::File, false, 0644, DigestOf(std::to_string(i)), {},
                            "d" + std::to_string(i % 7) + "/" + std::string(static_cast<std::size_t>(i % 97), 'n') +
                                std::to_string(i)});
  Store().Save(record);
  std::size_t streamed = 0;
  // With a callback the items are handed over one at a time in the order they were saved, so the
  // running count serves as the index of the expected item.
  auto back = Store().Load(record.Target, [&](TRecordedItem& item) {
    EXPECT_EQ(item.Path, record.Items[streamed].Path);
    EXPECT_EQ(item.Digest, record.Items[streamed].Digest);
    ++streamed;
  });
  ASSERT_TRUE(back);
  EXPECT_EQ(streamed, record.Items.size());
  // Without a callback the items are collected in the returned record instead.
  auto whole = Store().Load(record.Target);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->Items.size(), record.Items.size());
  EXPECT_EQ(whole->Items.back().Path, record.Items.back().Path);

  std::string text = FormatInstallRecord(record);
  // Guards the test itself: the text must exceed 196,608 bytes, or it might be too short to be
  // read in several pieces.
  ASSERT_GT(text.size(), 3u * 64 * 1024);
  std::string stored = Store().PathFor(record.Target);
  // Cuts off the "end" line with its newline, 4 bytes, and the last 6 bytes of the item before it.
  // What remains still begins like a sound record, so the loss can only be noticed at the end.
  ASSERT_EQ(::truncate(stored.c_str(), static_cast<off_t>(text.size() - 10)), 0);
  EXPECT_THROW(Store().Load(record.Target), EArchiveError);
}

// A run killed at any point leaves the first record: every item to be
// placed, and the word that it did not complete.
TEST_F(InstallRecord, WrittenBeforeTheFirstItemAndAgainAtTheEnd) {
  MakeProduct();
  Pack();
  std::optional<TInstallRecord> during;
  bool lastPlaced = false;
  ASSERT_TRUE(Install([&](TBackupFile& bf) {
    bf.OnProgress = [&](TObject*, std::string, TPercentage, bool&) {
      // Keeps the record as it was at the first progress report; later reports must not overwrite
      // it.
      if (during) return;
      during = Store().Load(RecordTarget(tmp / "out"));
      lastPlaced = Exists(tmp / "out/z-last.txt");
    };
  }));
  ASSERT_TRUE(during);
  EXPECT_EQ(during->Outcome, "incomplete");
  EXPECT_FALSE(lastPlaced) << "the first report comes before the last file";
  TInstallRecord done = Record();
  EXPECT_EQ(done.Outcome, "complete");
  EXPECT_EQ(done.Target, tmp.path() + "/out");
  EXPECT_TRUE(done.TargetMade);
  // The early record already lists as many items as the final one, so an interrupted install can
  // still be verified or removed from it.
  EXPECT_EQ(during->Items.size(), done.Items.size());
  ASSERT_TRUE(Item(done, "bin/tool") && Item(done, "docs/more") && Item(done, "docs/tool"));
  EXPECT_EQ(Item(done, "bin/tool")->Mode, 0755u);
  EXPECT_EQ(Item(done, "bin/tool")->Digest, DigestOf("#!/bin/sh\n"));
  EXPECT_TRUE(Item(done, "docs/more")->Made);
  EXPECT_EQ(Item(done, "docs/tool")->LinkTarget, "../bin/tool");
  // The second argument also asks for entries on disk that the record does not list; a fresh
  // install into a new folder has none.
  EXPECT_TRUE(VerifyInstall(done, true).empty());
}

TEST_F(InstallRecord, AStoppedInstallSaysSoAndVerifyNamesWhatIsMissing) {
  MakeProduct();
  Pack();
  EXPECT_FALSE(Install([](TBackupFile& bf) {
    bf.OnProgress = [](TObject*, std::string file, TPercentage, bool& go) {
      // Asks for a stop at the readme, by which time bin/tool is in place while docs/tool and
      // z-last.txt are still to come.
      if (file.find("readme") != std::string::npos) go = false;
    };
  }));
  TInstallRecord record = Record();
  EXPECT_EQ(record.Outcome, "stopped");
  // The record lists what was planned, including items the stop prevented, and that is how verify
  // can call them missing.
  auto lines = Lines(VerifyInstall(record, false));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "missing z-last.txt"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "missing docs/tool"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "missing bin/tool"), lines.end());
}

// Earlier items the new run does not place stay listed while they stand;
// folders the first install made stay its to remove.
TEST_F(InstallRecord, AnInstallOverAnEarlierOneKeepsWhatStillStands) {
  MakeProduct();
  File("/old/kept.txt", "kept\n");
  File("/gone.txt", "gone\n");
  Pack();
  ASSERT_TRUE(Install());
  // The second version no longer contains either old file. Only gone.txt is also deleted from out,
  // so the two show both outcomes: one still stands and stays listed, the other is dropped.
  RemoveTree(tmp / "src/old");
  RemoveFile(tmp / "src/gone.txt");
  File("/new.txt", "new\n");
  Pack();
  RemoveFile(tmp / "out/gone.txt");
  ASSERT_TRUE(Install());
  TInstallRecord record = Record();
  // The second run found the target already there, so this answer can only have come from the
  // first record.
  EXPECT_TRUE(record.TargetMade);
  EXPECT_TRUE(Item(record, "old/kept.txt"));
  ASSERT_TRUE(Item(record, "old"));
  EXPECT_TRUE(Item(record, "old")->Made);
  EXPECT_TRUE(Item(record, "docs/more")->Made) << "made by the first install, which the second found standing";
  EXPECT_TRUE(Item(record, "new.txt"));
  EXPECT_FALSE(Item(record, "gone.txt"));
  // Counted separately because Item stops at the first match and would not notice a path listed
  // twice after the merge.
  std::size_t tools = std::count_if(record.Items.begin(), record.Items.end(),
                                    [](const TRecordedItem& i) { return i.Path == "bin/tool"; });
  EXPECT_EQ(tools, 1u);
}

// What still stands is looked at as the restore reaches it, never through a
// link: an earlier item behind a link planted at its folder is not the
// install's, and a folder behind one is never taken for one the install made.
TEST_F(InstallRecord, WhatStandsBehindAPlantedLinkIsNotTheInstalls) {
  MakeProduct();
  File("/old/kept.txt", "kept\n");
  Pack();
  ASSERT_TRUE(Install());
  RemoveTree(tmp / "src/old");
  File("/docs/newer/file.txt", "newer\n");
  Pack();
  ForceDirectories(tmp / "elsewhere");
  // Same name and content as the file the first install placed in old. A check that followed the
  // link would find a matching digest, so the item is dropped only if the link is not followed.
  WriteText(tmp / "elsewhere/kept.txt", "kept\n");
  RemoveTree(tmp / "out/old");
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "out/old").c_str()), 0);
  RemoveTree(tmp / "out/docs");
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "out/docs").c_str()), 0);
  EXPECT_FALSE(Install()) << "nothing is placed through the link at docs";
  TInstallRecord record = Record();
  EXPECT_EQ(record.Outcome, "failed");
  EXPECT_FALSE(Item(record, "old/kept.txt"));
  // Listed because the run set out to make it, but not marked as made, because the link at docs
  // stopped the run from getting there.
  ASSERT_TRUE(Item(record, "docs/newer"));
  EXPECT_FALSE(Item(record, "docs/newer")->Made);
  EXPECT_TRUE(Exists(tmp / "elsewhere/kept.txt"));
  EXPECT_FALSE(Exists(tmp / "elsewhere/newer"));
}

// A file the restore mode keeps as it stands is listed as an earlier install
// of ours placed it, or not at all: the user's own is never taken for the product's.
TEST_F(InstallRecord, AFileTheModeKeepsIsListedAsItStands) {
  MakeProduct();
  Pack();
  ForceDirectories(tmp / "out/docs");
  WriteText(tmp / "out/docs/readme.txt", "the user's own\n");
  auto noOverwrite = [](TBackupFile& bf) { bf.SetRestoreMode(TRestoreMode::rmNoOverwrite); };
  ASSERT_TRUE(Install(noOverwrite));
  EXPECT_FALSE(Item(Record(), "docs/readme.txt"));
  // Extras are not asked for here: the user's readme stands in out without being listed and would
  // otherwise be reported.
  EXPECT_TRUE(VerifyInstall(Record(), false).empty());

  // Clears the user's file so that the next install places its own readme and records it.
  RemoveFile(tmp / "out/docs/readme.txt");
  ASSERT_TRUE(Install());
  File("/docs/readme.txt", "read me, version 2\n");
  File("/bin/tool", "#!/bin/sh\n# version 2\n", 0755);
  Pack();
  // Under the no-overwrite mode only a missing file is placed, so bin/tool arrives as version 2
  // while the readme stays at version 1. The record must then hold one digest from each install.
  RemoveFile(tmp / "out/bin/tool");
  ASSERT_TRUE(Install(noOverwrite));
  TInstallRecord record = Record();
  EXPECT_EQ(Item(record, "docs/readme.txt")->Digest, DigestOf("read me\n")) << "the first install's, still there";
  EXPECT_EQ(Item(record, "bin/tool")->Digest, DigestOf("#!/bin/sh\n# version 2\n"));
  EXPECT_TRUE(VerifyInstall(record, false).empty());
}

TEST_F(InstallRecord, VerifyNamesEachDifference) {
  MakeProduct();
  Pack();
  ASSERT_TRUE(Install());
  WriteText(tmp / "out/docs/readme.txt", "changed\n");
  RemoveFile(tmp / "out/z-last.txt");
  ASSERT_EQ(::chmod((tmp / "out/bin/tool").c_str(), 0700), 0);
  RemoveFile(tmp / "out/docs/tool");
  ASSERT_EQ(::symlink("elsewhere", (tmp / "out/docs/tool").c_str()), 0);
  RemoveTree(tmp / "out/docs/more");
  // One change, two findings: the folder's name now holds a file, and the notes that were inside
  // are missing.
  WriteText(tmp / "out/docs/more", "a file where a folder was\n");
  // An unlisted folder is reported once by its own name; the file inside it gets no line of its
  // own.
  MakeDirectory(tmp / "out/extra");
  WriteText(tmp / "out/extra/inside", "");
  // The whole list is compared, order included: the recorded items come first and the extra entry
  // last.
  EXPECT_EQ(Lines(VerifyInstall(Record(), true)),
            (std::vector<std::string>{"mode bin/tool 0755 0700", "changed docs/more a folder a file",
                                      "missing docs/more/notes.txt", "changed docs/readme.txt",
                                      "link docs/tool ../bin/tool elsewhere", "missing z-last.txt", "extra extra"}));
}

TEST_F(InstallRecord, UninstallRemovesWhatIsAsInstalledAndFollowsNoLink) {
  MakeProduct();
  Pack();
  ASSERT_TRUE(Install());
  WriteText(tmp / "out/docs/readme.txt", "changed\n");
  // A planted link at a folder's name, to a folder holding the very file the
  // install placed there: nothing behind it may go.
  MakeDirectory(tmp / "outside");
  // Holds the same text as the installed notes, so a digest taken through the link would match.
  // The file survives only because the link is not followed.
  WriteText(tmp / "outside/notes.txt", "notes\n");
  RemoveTree(tmp / "out/docs/more");
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "out/docs/more").c_str()), 0);
  TInstallRecord record = Record();

  std::vector<std::string> dry;
  // A dry run reports its steps through the same callback, which lets the last check compare the
  // number of steps with the real run.
  UninstallTree(record, true, [&](const TRemovalStep& s) { dry.push_back(s.Path); });
  EXPECT_TRUE(Exists(tmp / "out/bin/tool")) << "a dry run removes nothing";

  std::vector<std::string> kept, removed;
  UninstallTree(record, false, [&](const TRemovalStep& s) {
    (s.Result == TRemoval::Kept ? kept : removed).push_back(s.Path + (s.Why.empty() ? "" : ": " + s.Why));
  });
  // One kept item leads to the next: the changed readme and the planted link keep docs from being
  // empty, and docs in turn keeps the target. The last entry has an empty path because it stands
  // for the target folder itself.
  EXPECT_EQ(kept, (std::vector<std::string>{
                      "docs/more/notes.txt: a symbolic link stands at the folder \"docs/more\", and nothing is "
                      "followed through it",
                      "docs/readme.txt: it was changed since the install",
                      "docs/more: a symbolic link stands at its name, and is not followed", "docs: it is not empty",
                      ": it is not empty"}));
  EXPECT_EQ(ReadText(tmp / "outside/notes.txt"), "notes\n");
  EXPECT_EQ(ReadText(tmp / "out/docs/readme.txt"), "changed\n");
  EXPECT_FALSE(Exists(tmp / "out/bin"));
  EXPECT_FALSE(Exists(tmp / "out/z-last.txt"));
  EXPECT_FALSE(Exists(tmp / "out/docs/tool"));
  EXPECT_EQ(dry.size(), removed.size() + kept.size());
}

TEST_F(InstallRecord, NeverReadOrWrittenThroughALinkAtItsName) {
  MakeProduct();
  Pack();
  // Made by hand so that the link can be planted at the record's name before any install has
  // written there.
  MakeDirectory(tmp / "records");
  WriteText(tmp / "victim", "precious\n");
  std::string name = tmp / "records/" + TRecordStore::FileName(RecordTarget(tmp / "out"));
  ASSERT_EQ(::symlink((tmp / "victim").c_str(), name.c_str()), 0);
  // Loading refuses the link outright instead of returning an empty result, which would look like
  // a target with no earlier install.
  EXPECT_THROW(Store().Load(RecordTarget(tmp / "out")), EBackupError);
  ASSERT_TRUE(Install());
  EXPECT_EQ(ReadText(tmp / "victim"), "precious\n");
  struct stat st;
  // Uses lstat because stat would follow a link and describe the victim, which is a regular file
  // too.
  ASSERT_EQ(::lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the record replaced the link";
  // The mask removes the file type bits. The record must be readable and writable by its owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777u, 0600u);
}

TEST_F(InstallRecord, OffWhenTheCallerSaysSo) {
  MakeProduct();
  Pack();
  TBackupFile bf;
  // Built directly because the Install helper always keeps a record. A record folder is still
  // named, so its absence afterwards is due to the switch and not to a missing path.
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"), {.Record = false, .RecordFolder = tmp / "records"});
  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out"));
  EXPECT_FALSE(Exists(tmp / "records"));
}

}  // namespace
}  // namespace arv::test
