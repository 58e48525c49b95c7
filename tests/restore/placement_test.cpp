// Placing a tree where someone else may have been first: links planted or
// swapped in at every depth and in every phase, manifests that put an item
// below a link or a file, private files watched while they are written,
// very deep trees, and installs cut at every point by a stop or a kill. In
// each case nothing outside the restore directory changes, and every name of
// the product holds what stood there before or the whole new file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <span>

#include "archive_bytes.h"
#include "base/digest.h"
#include "base/file_services.h"
#include "base/manifest_text.h"
#include "base/paths.h"
#include "fake_host.h"
#include "pack/archive_writer.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "restore/install_run.h"
#include "restore/manifest_restore.h"
#include "restore/placement.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

namespace arv::test {
namespace {

std::span<const unsigned char> Span(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}


unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

TManifestItem FileItem(const std::string& path, const std::string& content, std::uint32_t mode = 0644) {
  return {TItemKind::File, mode, kStampA, static_cast<std::int64_t>(content.size()), DigestOf(content), {}, path};
}
TManifestItem DirItem(const std::string& path, std::uint32_t mode = 0755) {
  return {TItemKind::Directory, mode, kStampA, 0, {}, {}, path};
}
TManifestItem LinkItem(const std::string& path, const std::string& target) {
  return {TItemKind::Link, 0777, kStampA, 0, {}, target, path};
}

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FOldMask = ::umask(022);
    MakeDirectory(tmp / "outside");
    WriteText(tmp / "outside/passwd", "root:x:0:0");
    ::chmod((tmp / "outside/passwd").c_str(), 0600);
    MakeDirectory(tmp / "out");
  }
  void TearDown() override { ::umask(FOldMask); }

  // An archive of the items, the files' contents given in order.
  void Write(const std::vector<TManifestItem>& items, const std::vector<std::string>& contents,
             const std::string& name = "m.arv") {
    pack::TArchiveWriter writer(tmp / name, {});
    writer.AddFileList(FormatManifest(items), kStampA);
    std::size_t next = 0;
    for (const auto& item : items)
      if (item.Kind == TItemKind::File) writer.Add("C:\\" + FileNamePart(item.Path), kStampA, Span(contents.at(next++)));
    writer.Finish();
  }

  // Restores m.arv into out; the outcome and what was said.
  bool Restore(std::string* detail = nullptr, const std::function<void(TBackupFile&)>& prepare = {}) {
    TBackupFile bf;
    bf.OnError = [](TObject*, std::int32_t, std::string) {};
    if (prepare) prepare(bf);
    TManifestRestore run(bf, ReadManifest(tmp / "m.arv"));
    bool ok = run.Restore(tmp / "m.arv", tmp / "out");
    if (detail) *detail = bf.ErrorDetail() + run.ErrorDetail();
    return ok;
  }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  mode_t FOldMask;
};

// Manifests that would put an item below a link or a file they list
// themselves, in either order: refused before anything is written.
TEST_F(PlacementTest, ItemsBelowALinkOrAFileAreRefusedBeforeAnythingIsWritten) {
  std::string outside = tmp / "outside";
  struct Case {
    const char* what;
    std::vector<TManifestItem> items;
    const char* below;
  } cases[] = {
      {"a folder below a link listed after it", {FileItem("a.txt", "a"), DirItem(".profile/x"), LinkItem(".profile", outside)}, "\".profile/x\" lies below the symbolic link \".profile\""},
      {"a link below a link", {FileItem("a.txt", "a"), LinkItem("l", "elsewhere"), LinkItem("l/b/c", outside)}, "\"l/b/c\" lies below the symbolic link \"l\""},
      {"a link below a link, listed first", {FileItem("a.txt", "a"), LinkItem("l/b/c", outside), LinkItem("l", "elsewhere")}, "\"l/b/c\" lies below the symbolic link \"l\""},
      {"a file below a file", {FileItem("f", "a"), FileItem("f/g", "b")}, "\"f/g\""},
  };
  auto before = Snapshot(tmp.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> contents;
    for (const auto& item : c.items)
      if (item.Kind == TItemKind::File) contents.push_back(item.Path);
    Write(c.items, contents);
    try {
      Restore();
      ADD_FAILURE() << "accepted";
    } catch (const EArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find(c.below), std::string::npos) << e.what();
    }
    auto after = Snapshot(tmp.path());
    after.erase("/m.arv");
    auto want = before;
    EXPECT_EQ(after, want) << "nothing written anywhere";
  }
}

// The first audit's case: the target holds a private file where the manifest
// puts a folder. Making the folder fails, names it, and nothing outside or
// at that name changes mode.
TEST_F(PlacementTest, AFolderListedWhereAFileStandsFailsAndChangesNothing) {
  WriteText(tmp / "out/.profile", "mine");
  ::chmod((tmp / "out/.profile").c_str(), 0600);
  Write({FileItem("a.txt", "a"), DirItem(".profile/x", 0777)}, {"a"});
  auto outside = Snapshot(tmp / "outside");
  std::string detail;
  EXPECT_FALSE(Restore(&detail));
  EXPECT_NE(detail.find(tmp / "out/.profile"), std::string::npos) << detail;
  EXPECT_EQ(ModeOf(tmp / "out/.profile"), 0600u);
  EXPECT_EQ(ReadText(tmp / "out/.profile"), "mine");
  EXPECT_EQ(Snapshot(tmp / "outside"), outside);
}

// Files named behind the run fail as files named in turn do: the run stops at
// the file that cannot take its name, says which it is, and no later file
// keeps a name or replaces a file, nor a folder made for one stays, whether
// the failure is met at a later file or at the end, and while other threads
// name the files of other folders meanwhile.
TEST_F(PlacementTest, AFileThatCannotTakeItsNameBehindTheRunFailsItThere) {
  struct TOutcome {
    bool Ok;
    std::string Detail;
    std::map<std::string, std::string> Out;
  };
  auto run = [&](bool behind, const std::string& blocked) {
    std::filesystem::remove_all(tmp / "out");
    for (const char* folder : {"out", "out/d3"}) MakeDirectory(tmp / folder);
    WriteText(tmp / "out/d3/f10.txt", "stood before");  // replaced only by a run that gets that far
    ForceDirectories(tmp / ("out/" + blocked));
    WriteText(tmp / ("out/" + blocked + "/keep"), "a folder stands here");
    TOutcome outcome;
    outcome.Ok = Restore(&outcome.Detail, [&](TBackupFile& bf) { bf.NamesBehind = behind; });
    outcome.Out = Snapshot(tmp / "out");
    return outcome;
  };
  std::vector<TManifestItem> items;
  std::vector<std::string> contents;
  // The first folder's names come long behind: a failure at its end finds
  // the later folders named by the other threads.
  for (int d = 0; d < 4; ++d) {
    items.push_back(DirItem("d" + std::to_string(d)));
    for (int i = 0; i < (d == 0 ? 300 : 20); ++i) {
      contents.push_back("content " + std::to_string(d) + "/" + std::to_string(i));
      items.push_back(FileItem("d" + std::to_string(d) + "/f" + std::to_string(i) + ".txt", contents.back()));
    }
  }
  Write(items, contents);
  TPlacement::SetNamingThreads(3);
  for (const char* blocked : {"d0/f299.txt", "d0/f1.txt", "d2/f19.txt", "d3/f19.txt"}) {
    SCOPED_TRACE(blocked);
    TOutcome inTurn = run(false, blocked), behind = run(true, blocked);
    EXPECT_FALSE(behind.Ok);
    EXPECT_EQ(behind.Detail.rfind(tmp / ("out/" + std::string(blocked)), 0), 0u) << behind.Detail;
    EXPECT_NE(behind.Detail.find("A directory stands at its name."), std::string::npos) << behind.Detail;
    EXPECT_EQ(behind.Detail, inTurn.Detail);
    EXPECT_EQ(behind.Out, inTurn.Out);
  }
  TPlacement::SetNamingThreads(0);
}

// Links planted before the run at every depth of the product's folders, to
// a folder outside: the file below fails naming the link; nothing outside
// changes; the modes step never reaches through it.
TEST_F(PlacementTest, LinksPlantedAtEveryDepthFailTheItemBelowThem) {
  std::vector<TManifestItem> items = {DirItem("a", 0755), DirItem("a/b", 0755), DirItem("a/b/c", 0700),
                                      FileItem("a/b/c/f", "deep", 0666)};
  for (const char* planted : {"a", "a/b", "a/b/c", "a/b/c/f"}) {
    SCOPED_TRACE(planted);
    RemoveTree(tmp / "out");
    MakeDirectory(tmp / "out");
    std::string at = tmp / "out";
    for (std::string part : {"a", "a/b", "a/b/c"})
      if (part.size() < std::string(planted).size()) MakeDirectory(at + "/" + part);
    MakeSymlink(tmp / "outside", tmp / ("out/" + std::string(planted)));
    Write(items, {"deep"});
    auto outside = Snapshot(tmp / "outside");
    std::string detail;
    bool ok = Restore(&detail);
    EXPECT_EQ(Snapshot(tmp / "outside"), outside);
    EXPECT_EQ(ModeOf(tmp / "outside/passwd"), 0600u);
    if (std::string(planted) == "a/b/c/f") {
      // A link where the file goes is replaced by the file, never written through.
      EXPECT_TRUE(ok) << detail;
      EXPECT_EQ(ReadText(tmp / "out/a/b/c/f"), "deep");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(detail.find(tmp / ("out/" + std::string(planted)) + "\". It is a symbolic link"), std::string::npos)
          << detail;
    }
  }
}

// A local user swaps a folder of the product for a link while the restore
// runs (after a file below it is written, before the next): the next item
// below it fails, and neither the files nor the finishing steps reach outside.
TEST_F(PlacementTest, AFolderSwappedForALinkDuringTheRunLeadsNothingOut) {
  Write({DirItem("d", 0755), FileItem("d/one", "1", 0600), FileItem("d/two", "2", 0600), DirItem("d/sub", 0777),
         LinkItem("d/link", "one")},
        {"1", "2"});
  auto outside = Snapshot(tmp / "outside");
  std::string detail;
  bool ok = Restore(&detail, [&](TBackupFile& bf) {
    bf.OnFileRestored = [&](TObject*, std::string& f, std::unique_ptr<TFileStream>&) {
      if (!f.ends_with("/one")) return;
      // The file is still under its temporary name; the folder moves away with it.
      ASSERT_EQ(::rename((tmp / "out/d").c_str(), (tmp / "out/moved").c_str()), 0);
      ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "out/d").c_str()), 0);
    };
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(detail.find("symbolic link"), std::string::npos) << detail;
  EXPECT_EQ(Snapshot(tmp / "outside"), outside);
  EXPECT_EQ(ModeOf(tmp / "outside"), 0755u);
  EXPECT_EQ(ModeOf(tmp / "outside/passwd"), 0600u);
}

// A private file in a folder that exists already: a second look at the
// folder while every block is written finds nothing readable by others, and
// after a failed run nothing of it at all.
TEST_F(PlacementTest, APrivateFileIsNeverReadableByOthers) {
  std::string big(200000, 's');
  Write({FileItem("secret", big, 0600), FileItem("after", "x", 0644)}, {big, "x"});
  int looks = 0;
  bool ok = Restore(nullptr, [&](TBackupFile& bf) {
    bf.OnProgress = [&](TObject*, std::string f, TPercentage, bool&) {
      if (f.ends_with("after")) throw std::runtime_error("the run fails after the secret");
      if (!f.ends_with("secret")) return;
      // What stands in the folder, and the file being written even when it
      // has no name yet (through this process's own descriptors).
      platform::TErrorCode err = 0;
      for (const auto& name : platform::ListDirectory(tmp / "out", err))
        EXPECT_EQ(ModeOf(tmp / ("out/" + name)) & 077u, 0u) << name;
      for (const auto& fd : platform::ListDirectory("/proc/self/fd", err)) {
        std::string target = platform::ReadLink("/proc/self/fd/" + fd, err);
        if (!target.starts_with(tmp / "out/")) continue;
        struct stat st;
        ASSERT_EQ(::stat(("/proc/self/fd/" + fd).c_str(), &st), 0);
        // A public file written ahead of its turn is open too; it holds none of the secret.
        char first = 0;
        if (st.st_size > 0 && ::pread(std::stoi(fd), &first, 1, 0) == 1 && first != 's') continue;
        EXPECT_EQ(st.st_mode & 077u, 0u) << target;
        ++looks;
      }
    };
  });
  EXPECT_GT(looks, 5);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ModeOf(tmp / "out/secret"), 0600u) << "the secret is complete, and private";
  EXPECT_FALSE(Exists(tmp / "out/after"));
}

// A file written ahead on the thread that reads the archive is taken over
// only where it is the very file the placement would make: in the restore
// directory, or in a folder this run made (whose group and inherited access
// are the restore directory's), with the same bits. Anywhere else the file
// is made as always, and the one written ahead vanishes unnamed.
TEST_F(PlacementTest, AFileWrittenAheadIsTakenOverOnlyWhereItIsTheFileThatWouldBeMade) {
  MakeDirectory(tmp / "out/old");
  struct Case {
    const char* target;
    std::optional<std::uint32_t> mode;
    bool taken;
  } cases[] = {
      {"a.txt", std::nullopt, true},               // the restore directory
      {"new/deeper/b.txt", std::nullopt, true},    // folders this run makes
      {"old/c.txt", std::nullopt, false},          // a folder that stood before
      {"new/deeper/d.txt", 0600, false},           // other bits than were guessed
  };
  TPlacement placement(tmp / "out");
  TFilesAhead ahead;
  const std::string content = "written ahead";
  TBlock block;
  block.Type = TBlockType::Data;
  block.Data = reinterpret_cast<const unsigned char*>(content.data());
  block.Size = content.size();
  EXPECT_EQ(ahead.Plan("C:\\X", 0, kStampA), nullptr) << "nothing before the directory is open";
  ahead.Start(placement.RootIfThere());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::unique_ptr<TPreparedFile> prepared = ahead.Plan("C:\\X", 0, kStampA);
    ASSERT_NE(prepared, nullptr);
    ASSERT_TRUE(prepared->Make(block));
    if (c.mode) placement.SetNextFileMode(*c.mode);
    TPlacedFile placed;
    platform::TFileHandle file =
        placement.CreateFile(tmp / ("out/" + std::string(c.target)), placed, prepared.get());
    EXPECT_EQ(placed.Written, c.taken);
    if (!placed.Written) {
      platform::TErrorCode err = 0;
      ASSERT_EQ(platform::WriteFile(file, content.data(), content.size(), err), static_cast<std::int64_t>(content.size()));
    }
    prepared.reset();
    placement.CommitFile(placed, std::move(file));
    EXPECT_EQ(ReadText(tmp / ("out/" + std::string(c.target))), content);
    EXPECT_EQ(ModeOf(tmp / ("out/" + std::string(c.target))), c.mode.value_or(0644));
  }
  placement.Finish(true);
  std::vector<std::string> left;
  for (const auto& [path, line] : Snapshot(tmp / "out")) left.push_back(path);
  EXPECT_EQ(left, (std::vector<std::string>{"/a.txt", "/new", "/new/deeper", "/new/deeper/b.txt",
                                            "/new/deeper/d.txt", "/old", "/old/c.txt"}));
}

// A folder closed to its own owner gets its mode after everything below it
// has its own: otherwise the install of a user who may not pass through it
// could not reach what it holds. Root passes through any folder, so as root
// the run drops to an ordinary user first.
TEST_F(PlacementTest, AFolderClosedToItsOwnerGetsItsModeAfterWhatItHolds) {
  Write({DirItem("locked", 0600), DirItem("locked/inner", 0750), FileItem("locked/inner/f", "x")}, {"x"});
  if (::geteuid() == 0) {
    for (const std::string& path : {tmp.path(), tmp / "out"}) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    std::string detail;
    bool ok = Restore(&detail);
    if (!ok) std::fprintf(stderr, "%s\n", detail.c_str());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ModeOf(tmp / "out/locked"), 0600u);
  ASSERT_EQ(::chmod((tmp / "out/locked").c_str(), 0700), 0);  // to look inside, and to clean up
  EXPECT_EQ(ModeOf(tmp / "out/locked/inner"), 0750u);
  EXPECT_EQ(ReadText(tmp / "out/locked/inner/f"), "x");
}

// A tree two thousand folders deep, as deep as a path a packer can walk
// allows: placed whole, its paths longer than the one-step open takes placed
// by handle. Deeper is refused as damaged before anything is written.
TEST_F(PlacementTest, AVeryDeepTreeIsPlacedWholeAndADeeperOneRefused) {
  constexpr int kDepth = 2040;
  std::vector<TManifestItem> items;
  std::string path;
  for (int i = 0; i < kDepth; ++i) {
    path += (i ? "/" : "") + std::string("d");
    items.push_back(DirItem(path, 0750));
  }
  items.push_back(FileItem(path + "/leaf", "leaf"));
  Write(items, {"leaf"});
  std::string detail;
  ASSERT_TRUE(Restore(&detail)) << detail;
  // Walk down by handle to check the leaf and the modes on the way.
  int fd = ::open((tmp / "out").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kDepth; ++i) {
    struct stat st;
    ASSERT_EQ(::fstatat(fd, "d", &st, AT_SYMLINK_NOFOLLOW), 0) << i;
    ASSERT_EQ(st.st_mode & 07777, 0750u) << i;
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  char buf[8] = {};
  int leaf = ::openat(fd, "leaf", O_RDONLY);
  ASSERT_GE(leaf, 0);
  EXPECT_EQ(::read(leaf, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "leaf");
  ::close(leaf);
  ::close(fd);

  // Three thousand levels, a 6,000-byte path: refused at once, nothing written.
  RemoveTree(tmp / "out");
  items.clear();
  path.clear();
  for (int i = 0; i < 3000; ++i) {
    path += (i ? "/" : "") + std::string("d");
    items.push_back(DirItem(path, 0750));
  }
  Write(items, {});
  EXPECT_THROW(Restore(), EArchiveError);
  EXPECT_FALSE(Exists(tmp / "out"));
}

// A newer version is installed over an older one and cut at points spread
// over the whole run, by Cancel and by SIGKILL. Whatever the point: every
// name of the product holds the old or the new bytes, whole; Cancel leaves no
// folder private; a second run (mode All, or Newer over the newer version's
// stamps) ends with exactly the new tree and no leftovers.
class InstallCutTest : public PlacementTest {
 protected:
  void Product(const std::string& root, const std::string& version, std::time_t when) {
    for (int i = 0; i < 6; ++i) {
      std::string dir = root + "/lib" + std::to_string(i % 3);
      ForceDirectories(dir);
      auto noise = Noise(9000 + 7000 * i, static_cast<std::uint32_t>(i + version.size()));
      std::string content = version + std::string(noise.begin(), noise.end());
      WriteText(dir + "/file" + std::to_string(i), content);
      SetModifiedTime(dir + "/file" + std::to_string(i), when);
    }
    ForceDirectories(root + "/empty");
    ::chmod((root + "/lib1").c_str(), 0750);
  }

  void Pack(const std::string& src, const std::string& archive, std::int32_t maxSize) {
    pack::TPackOptions options;
    options.SaveFileID = true;
    options.MaxSize = maxSize;
    pack::Pack(archive, pack::CollectFolderContents(src, {}), options);
  }

  // Restores archive into out; stopAt > 0 stops (or kills, in a child) at
  // that progress report.
  bool Install(const std::string& archive, int stopAt, TRestoreMode mode = TRestoreMode::rmAll) {
    TBackupFile bf;
    bf.SetRestoreMode(mode);
    bf.OnError = [](TObject*, std::int32_t, std::string) {};
    bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
    int reports = 0;
    bf.OnProgress = [&](TObject*, std::string f, TPercentage, bool& go) {
      if (!f.empty() && ++reports == stopAt) {
        if (FKill) ::raise(SIGKILL);
        go = false;
      }
    };
    TManifestRestore run(bf, ReadManifest(archive));
    return run.Restore(archive, tmp / "out");
  }

  // Every file name holds the old or the new content.
  void ExpectOldOrNew(const std::string& when) {
    SCOPED_TRACE(when);
    auto oldTree = Snapshot(tmp / "old"), newTree = Snapshot(tmp / "new"), got = Snapshot(tmp / "out");
    for (const auto& [rel, what] : got) {
      if (rel.find("/.arv-") != std::string::npos) {
        EXPECT_TRUE(FKill) << rel << ": only a kill leaves a temporary file";
        continue;
      }
      if (!FKill && what.starts_with("448 ")) ADD_FAILURE() << rel << " left private";
      if (what.find(" file ") == std::string::npos) continue;
      bool isOld = oldTree.contains(rel) && ContentOf(oldTree[rel]) == ContentOf(what);
      bool isNew = newTree.contains(rel) && ContentOf(newTree[rel]) == ContentOf(what);
      EXPECT_TRUE(isOld || isNew) << rel << " holds a part";
    }
  }

  void Run() {
    Product(tmp / "old", "old version ", 1'500'000'000);
    Product(tmp / "new", "new version ", 1'600'000'000);
    Pack(tmp / "old", tmp / "old.arv", 0);
    Pack(tmp / "new", tmp / "new.arv", 30000);
    ASSERT_TRUE(Exists(tmp / "new.002")) << "two volumes at least";
    int reports = 0;
    // Count the reports of a whole run once.
    {
      TBackupFile bf;
      bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
      bf.OnProgress = [&](TObject*, std::string f, TPercentage, bool&) { reports += !f.empty(); };
      RemoveTree(tmp / "out");
      TManifestRestore run(bf, ReadManifest(tmp / "new.arv"));
      ASSERT_TRUE(run.Restore(tmp / "new.arv", tmp / "out"));
    }
    ASSERT_GT(reports, 8);
    auto newTree = Snapshot(tmp / "new");
    for (int stopAt = 1; stopAt <= reports; ++stopAt) {
      SCOPED_TRACE("cut at report " + std::to_string(stopAt) + " of " + std::to_string(reports));
      RemoveTree(tmp / "out");
      ASSERT_TRUE(Install(tmp / "old.arv", 0));
      if (FKill) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          Install(tmp / "new.arv", stopAt);
          ::_exit(3);  // not reached when the kill came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      } else {
        EXPECT_FALSE(Install(tmp / "new.arv", stopAt));
      }
      ExpectOldOrNew("after the cut");
      for (TRestoreMode mode : {TRestoreMode::rmNewer, TRestoreMode::rmAll}) {
        ASSERT_TRUE(Install(tmp / "new.arv", 0, mode));
        EXPECT_EQ(Snapshot(tmp / "out"), newTree) << "a second run ends with exactly the new tree";
      }
      if (HasFailure()) return;
    }
  }

  bool FKill = false;
};

TEST_F(InstallCutTest, CancelAtEveryReport) { Run(); }

TEST_F(InstallCutTest, KillAtEveryReport) {
  FKill = true;
  Run();
}

// A temporary file a killed run left is removed by the next run in that
// folder; one whose run is still going (another installer at work there) is
// that run's and is left alone.
TEST_F(PlacementTest, OnlyTheTemporaryFilesOfEndedRunsAreRemoved) {
  pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  std::string left = ".arv-" + std::to_string(ended) + "-3.part", running = ".arv-1-3.part";  // init runs always
  WriteText(tmp / "out" + "/" + left, "left by a kill");
  WriteText(tmp / "out" + "/" + running, "being written");
  Write({FileItem("a.txt", "a")}, {"a"});
  ASSERT_TRUE(Restore());
  EXPECT_FALSE(Exists(tmp / "out" + "/" + left));
  EXPECT_EQ(ReadText(tmp / "out" + "/" + running), "being written");
}

// The one outcome every front end shows: each way a run can end, told apart.
TEST_F(PlacementTest, AnInstallRunEndsInOneOutcome) {
  Write({FileItem("a.txt", "a"), FileItem("b.txt", "b")}, {"a", "b"});
  struct Case {
    const char* what;
    std::function<void(TBackupFile&, TTreeOptions&)> prepare;
    std::string archive;
    TInstallEnding ending;
    bool raised = false;
    std::int32_t code = 0;
  } cases[] = {
      {"complete", {}, "m.arv", TInstallEnding::Complete},
      {"no archive", {}, "none.arv", TInstallEnding::NoArchive},
      {"stopped by the user",
       [](TBackupFile& bf, TTreeOptions&) {
         bf.OnProgress = [](TObject*, std::string f, TPercentage, bool& go) { go = go && f.empty(); };
       },
       "m.arv", TInstallEnding::Stopped},
      {"stopped while the tree is finished", [](TBackupFile&, TTreeOptions& o) { o.StopRequested = [] { return true; }; },
       "tree.arv", TInstallEnding::Stopped},
      {"a file that fails",
       [this](TBackupFile&, TTreeOptions&) { MakeDirectory(tmp / "out/b.txt"); }, "m.arv", TInstallEnding::Failed,
       false, 1},
      {"an archive that fails as a whole", {}, "bad.arv", TInstallEnding::Failed, true},
  };
  WriteText(tmp / "bad.arv", "EC");
  std::vector<TManifestItem> tree = {FileItem("a.txt", "a")};
  for (int i = 0; i < 200; ++i) tree.push_back(DirItem("dir" + std::to_string(i)));
  Write(tree, {"a"}, "tree.arv");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(tmp / "out");
    MakeDirectory(tmp / "out");
    TBackupFile bf;
    bf.OnError = [](TObject*, std::int32_t, std::string) {};
    TTreeOptions options;
    if (c.prepare) c.prepare(bf, options);
    std::optional<TArchiveManifest> manifest;
    try {
      manifest = ReadManifest(tmp / c.archive);
    } catch (const EBackupError&) {
    }
    TInstallRun run(bf, std::move(manifest), options);
    TInstallOutcome outcome = run.Run(tmp / c.archive, tmp / "out");
    EXPECT_EQ(outcome.Ending, c.ending);
    EXPECT_EQ(outcome.Raised, c.raised);
    EXPECT_EQ(outcome.ErrorCode, c.code);
    if (c.ending == TInstallEnding::Failed) {
      EXPECT_FALSE(outcome.Reason.empty());
    }
    if (c.code) {
      EXPECT_EQ(outcome.Item, tmp / "out/b.txt");
    }
  }
  // Refused before anything is written: too little room, or a read-only filesystem.
  TBackupFile bf;
  TInstallRun run(bf, ReadManifest(tmp / "m.arv"));
  auto full = run.CheckRoom(tmp / "out", [](const std::string&) {
    return std::optional<platform::TDiskSpace>(platform::TDiskSpace{0, 4096});
  });
  ASSERT_TRUE(full && full->Shortage);
  EXPECT_EQ(full->Ending, TInstallEnding::TooLittleSpace);
  EXPECT_FALSE(full->ReadOnly);
  auto readOnly = run.CheckRoom(tmp / "out", [](const std::string&) {
    platform::TDiskSpace space{1 << 30, 4096};
    space.ReadOnly = true;
    return std::optional<platform::TDiskSpace>(space);
  });
  ASSERT_TRUE(readOnly);
  EXPECT_TRUE(readOnly->ReadOnly);
  EXPECT_FALSE(run.CheckRoom(tmp / "out", [](const std::string&) {
    return std::optional<platform::TDiskSpace>(platform::TDiskSpace{1 << 30, 4096});
  }));
}

}  // namespace
}  // namespace arv::test
