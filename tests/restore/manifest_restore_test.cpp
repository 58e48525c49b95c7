// Restoring through the manifest: the packed tree comes back exactly (kinds,
// modes, links, names no code page holds, files over two volumes), damage is
// a failed file that names itself, nothing goes through a link, and an archive
// without a manifest restores exactly as it always did.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <span>

#include "archive_bytes.h"
#include "base/errors.h"
#include "base/file_services.h"
#include "base/manifest_text.h"
#include "base/paths.h"
#include "base/stamp.h"
#include "event_log.h"
#include "fake_host.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "restore/free_space.h"
#include "restore/manifest_restore.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

struct TStat {
  char kind;  // f, d, l
  unsigned mode;
  std::int64_t mtime;
  std::string content;  // a file's bytes or a link's target
};

// Every path below root with what a user of the product would notice.
std::map<std::string, TStat> Tree(const std::string& root, const std::string& below = "") {
  std::map<std::string, TStat> tree;
  platform::TErrorCode err = 0;
  for (const auto& name : platform::ListDirectory(root + below, err)) {
    std::string rel = below + "/" + name, path = root + rel;
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    TStat s{S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f', st.st_mode & 07777u,
            static_cast<std::int64_t>(st.st_mtime), {}};
    if (s.kind == 'f') s.content = ReadText(path);
    if (s.kind == 'l') s.content = platform::ReadLink(path, err);
    if (s.kind == 'l') s.mode = 0;  // a link has no mode of its own on Linux
    tree[rel] = s;
    if (s.kind == 'd') tree.merge(Tree(root, rel));
  }
  return tree;
}

void SetTime(const std::string& path, std::time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class ManifestRestore : public ::testing::Test {
 protected:
  void SetUp() override { FOldMask = ::umask(022); }
  void TearDown() override { ::umask(FOldMask); }

  void File(const std::string& rel, const std::string& content, unsigned mode = 0644) {
    std::string path = tmp / "src/app" + rel;
    ForceDirectories(DirectoryPart(path));
    WriteText(path, content);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  // The product the installer is for, with every kind of item a product has.
  void MakeProduct() {
    File("/bin/tool", "#!/bin/sh\necho tool\n", 0755);
    File("/bin/helper", "suid", 04755);
    File("/bin/grouped", "sgid", 02755);
    File("/share/private.conf", "secret=1\n", 0600);
    File("/docs/with spaces/résumé.txt", "accents\n");
    File("/docs/日本語/ファイル.txt", "CJK\n");
    File("/a/copyright", "one\n");
    File("/b/copyright", "two\n");
    auto noise = Noise(60000);
    File("/data/big.bin", std::string(noise.begin(), noise.end()));
    ForceDirectories(tmp / "src/app/empty folder");
    ForceDirectories(tmp / "src/app/private dir");
    ASSERT_EQ(::chmod((tmp / "src/app/private dir").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("../bin/tool", (tmp / "src/app/share/tool").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere/absolute", (tmp / "src/app/share/dangling").c_str()), 0);
    // Times the stamps hold exactly (even seconds), different for every item.
    std::time_t t = 1'100'000'000;
    for (const auto& [rel, s] : Tree(tmp / "src/app")) SetTime(tmp / "src/app" + rel, t += 86402);
  }

  std::vector<std::string> Pack(pack::TPackOptions options) {
    options.SaveFileID = true;
    return pack::Pack(tmp / "setup.arv", pack::CollectFolderContents(tmp / "src/app", {}), options);
  }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  mode_t FOldMask;
};

TEST_F(ManifestRestore, RebuildsThePackedTreeExactly) {
  MakeProduct();
  auto volumes = Pack({.Level = TCompressionLevel::clMax, .MaxSize = 40000});
  ASSERT_EQ(volumes.size(), 2u) << "the large file is cut over two volumes";

  TBackupFile bf;  // the installer's settings: rmAll, no full paths
  TEventLog log;
  log.Attach(bf);
  bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  ASSERT_TRUE(run.HasManifest());
  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out")) << bf.ErrorDetail() << run.ErrorDetail();

  auto want = Tree(tmp / "src/app"), got = Tree(tmp / "out");
  // Set-user-ID and set-group-ID only on request; for anyone but the
  // administrator, the umask's bits taken away as well.
  bool administrator = ::geteuid() == 0;
  for (auto& [rel, s] : want) {
    s.mode &= ~(unsigned(S_ISUID) | unsigned(S_ISGID));
    if (!administrator) s.mode &= ~022u;
  }
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [rel, w] : want) {
    SCOPED_TRACE(rel);
    ASSERT_TRUE(got.count(rel));
    EXPECT_EQ(got[rel].kind, w.kind);
    EXPECT_EQ(got[rel].mode, w.mode);
    EXPECT_EQ(got[rel].mtime, w.mtime);
    EXPECT_EQ(got[rel].content, w.content);
  }
  // The caller's handlers saw the placed paths, the cut file twice, and the end.
  EXPECT_TRUE(log.Has("restored " + tmp / "out/docs/日本語/ファイル.txt"));
  int bigParts = 0;
  for (const auto& line : log.lines) bigParts += line == "restored " + tmp / "out/data/big.bin";
  EXPECT_EQ(bigParts, 2);
  EXPECT_EQ(log.lines.back(), "progress 100 ");
}

TEST_F(ManifestRestore, SetIdBitsOnlyForTheAdministratorWhoAsks) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can keep them";
  File("/bin/helper", "suid", 06755);
  Pack({});
  TBackupFile bf;
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"), {.KeepSetId = true});
  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out"));
  struct stat st;
  ASSERT_EQ(::stat((tmp / "out/bin/helper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777u, 06755u);
}

// Files are made with the default mode and get theirs at the end; until then
// no one else can reach them, because every directory the restore makes stays
// private until the tree is finished.
TEST_F(ManifestRestore, NoOneElseReachesAFileWhileItIsWritten) {
  File("/share/key", std::string(100000, 'k'), 0600);
  ASSERT_EQ(::chmod((tmp / "src/app/share").c_str(), 0755), 0);
  Pack({.Level = TCompressionLevel::clNone});
  TBackupFile bf;
  std::vector<unsigned> modes;
  bf.OnProgress = [&](TObject*, std::string f, TPercentage, bool&) {
    struct stat st;
    for (const std::string& dir : {tmp / "out", tmp / "out/share"})
      if (!f.empty() && ::stat(dir.c_str(), &st) == 0) modes.push_back(st.st_mode & 0777u);
  };
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out"));
  ASSERT_FALSE(modes.empty());
  for (unsigned m : modes) EXPECT_EQ(m, 0700u);
  auto tree = Tree(tmp / "out");
  EXPECT_EQ(tree["/share"].mode, 0755u);
  EXPECT_EQ(tree["/share/key"].mode, 0600u);
  struct stat st;
  ASSERT_EQ(::stat((tmp / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777u, 0755u) << "the restore directory it made ends with the usual mode";
}

// A damaged byte that no block check catches: the file fails as a failed write
// does, naming itself; what came before it is installed.
TEST_F(ManifestRestore, AFileWhoseBytesDifferFailsNamingItself) {
  File("/1-first.bin", std::string(20000, 'a'));
  File("/2-damaged.bin", std::string(20000, 'b'));
  File("/3-after.bin", std::string(50, 'c'));
  Pack({.Level = TCompressionLevel::clNone});
  auto bytes = ReadFile(tmp / "setup.arv");
  std::string text(bytes.begin(), bytes.end());
  std::size_t at = text.find(std::string(16384, 'b'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 10000] ^= 1;  // inside the damaged file's first stored block
  WriteFile(tmp / "setup.arv", bytes);

  TBackupFile bf;
  TEventLog log;
  log.Attach(bf);
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  EXPECT_FALSE(run.Restore(tmp / "setup.arv", tmp / "out"));
  EXPECT_EQ(bf.ErrorCode(), 1);
  EXPECT_TRUE(log.Has("error 1 Cannot read file"));
  EXPECT_TRUE(bf.ErrorDetail().starts_with(tmp / "out/2-damaged.bin: its content does not match the archive"))
      << bf.ErrorDetail();
  EXPECT_EQ(ReadText(tmp / "out/1-first.bin"), std::string(20000, 'a'));
  EXPECT_FALSE(Exists(tmp / "out/3-after.bin")) << "a failed file stops the restore";
}

// Manifests that do not describe the archive they stand in: each is refused,
// naming what does not fit, rather than misplacing a file.
TEST_F(ManifestRestore, AManifestThatDoesNotMatchItsArchiveIsRefused) {
  auto item = [](std::string path, const std::string& content, std::int32_t stamp = kStampA) {
    return TManifestItem{TItemKind::File, 0644, stamp, static_cast<std::int64_t>(content.size()), DigestOf(content),
                         {}, std::move(path)};
  };
  // A file that ends short or runs long fails as the damaged file it is
  // (code 1, naming it, and never under its name); the rest is refused
  // before the restore.
  const std::string longer = std::string(16384, 'l') + std::string(5000, 'm');
  struct Case {
    const char* what;
    std::vector<TManifestItem> manifest;
    std::string message;
    const char* failedFile = nullptr;  // the file that fails, rather than the whole archive refused
    std::string a = "hello";           // what the archive holds as a
  } cases[] = {
      {"a file shorter than listed", {item("a", "hello!"), item("b", "x")}, "\"%/a\" was not restored whole", "a"},
      {"the last file shorter", {item("a", "hello"), item("b", "xy")}, "\"%/b\" was not restored whole", "b"},
      // Its listed bytes whole and right, then more: the first block matches the digest.
      {"a file longer than listed", {item("a", longer.substr(0, 16384)), item("b", "x")},
       "%/a: its content does not match the archive", "a", longer},
      {"a file the archive lacks", {item("a", "hello"), item("b", "x"), item("c", "")}, "ends before \"c\""},
      {"an entry the manifest lacks", {item("a", "hello")}, "more files than its manifest lists"},
      {"another stamp", {item("a", "hello", kStampB), item("b", "x")}, "does not match its entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pack::TArchiveWriter writer(tmp / "m.arv", {});
    writer.AddFileList(FormatManifest(c.manifest), kStampA);
    writer.Add("C:\\a", kStampA,
               std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(c.a.data()), c.a.size()));
    writer.Add("C:\\b", kStampA, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>("x"), 1));
    writer.Finish();
    TBackupFile bf;
    bf.OnError = [](TObject*, std::int32_t, std::string) {};
    TManifestRestore run(bf, ReadManifest(tmp / "m.arv"));
    std::string message = c.message;
    if (auto p = message.find('%'); p != std::string::npos) message.replace(p, 1, tmp / "out");
    try {
      bool ok = run.Restore(tmp / "m.arv", tmp / "out");
      ASSERT_TRUE(c.failedFile) << "accepted";
      EXPECT_FALSE(ok);
      EXPECT_EQ(bf.ErrorCode(), 1);
      EXPECT_NE(bf.ErrorDetail().find(message), std::string::npos) << bf.ErrorDetail();
      EXPECT_FALSE(Exists(tmp / ("out/" + std::string(c.failedFile)))) << "a failed file never stands under its name";
    } catch (const EArchiveError& e) {
      EXPECT_FALSE(c.failedFile) << e.what();
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    RemoveTree(tmp / "out");
  }
}

// A link planted in the restore directory where a file of the product
// belongs is replaced; one where a folder belongs fails the file below it,
// naming the link. Nothing outside is ever touched.
TEST_F(ManifestRestore, NothingIsWrittenThroughALink) {
  File("/share/data.txt", "product");
  File("/top.txt", "product");
  Pack({});
  ForceDirectories(tmp / "outside");
  WriteText(tmp / "outside/top.txt", "outside");
  ForceDirectories(tmp / "out");
  ASSERT_EQ(::symlink((tmp / "outside/top.txt").c_str(), (tmp / "out/top.txt").c_str()), 0);
  {
    TBackupFile bf;
    TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
    ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out")) << bf.ErrorDetail();
    EXPECT_EQ(Tree(tmp / "out")["/top.txt"].kind, 'f');
    EXPECT_EQ(ReadText(tmp / "out/share/data.txt"), "product");
  }
  RemoveTree(tmp / "out");
  ForceDirectories(tmp / "out");
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "out/share").c_str()), 0);
  TBackupFile bf;
  bf.OnError = [](TObject*, std::int32_t, std::string) {};
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  EXPECT_FALSE(run.Restore(tmp / "setup.arv", tmp / "out"));
  EXPECT_EQ(bf.ErrorCode(), 1);
  EXPECT_NE(bf.ErrorDetail().find(tmp / "out/share\". It is a symbolic link"), std::string::npos) << bf.ErrorDetail();
  EXPECT_EQ(Tree(tmp / "outside").size(), 1u);
  EXPECT_EQ(ReadText(tmp / "outside/top.txt"), "outside");
}

// A version-1 manifest, as earlier writers made it, installs as it always
// did: its items get the stamp's time. Version 2 gives each item its exact
// time instead, whatever the stamp says.
TEST_F(ManifestRestore, EachItemGetsItsExactTimeAndAVersionOneManifestTheStamps) {
  const platform::TFileTime exact(1'234'567'891, 987'654'321);
  auto stampTime = static_cast<std::int64_t>(*FileDateToDateTime(kStampA));
  auto with = [&](TItemKind kind, std::string path, std::string content = {}) {
    TManifestItem item{kind, kind == TItemKind::Directory ? 0755u : 0644u, kStampA,
                       static_cast<std::int64_t>(content.size()), DigestOf(content), {}, std::move(path)};
    if (kind == TItemKind::Link) item.LinkTarget = "a";
    item.Time = exact;
    return item;
  };
  std::vector<TManifestItem> items = {with(TItemKind::Directory, "d"), with(TItemKind::File, "d/a", "hello"),
                                      with(TItemKind::Link, "d/l")};
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    pack::TArchiveWriter writer(tmp / "m.arv", {});
    writer.AddFileList(FormatManifest(items, version), kStampA);
    writer.Add("C:\\d\\a", kStampA, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>("hello"), 5));
    writer.Finish();
    TBackupFile bf;
    TManifestRestore run(bf, ReadManifest(tmp / "m.arv"));
    ASSERT_TRUE(run.Restore(tmp / "m.arv", tmp / "out")) << bf.ErrorDetail() << run.ErrorDetail();
    for (const char* rel : {"/d", "/d/a", "/d/l"}) {
      struct stat st;
      ASSERT_EQ(::lstat((tmp / "out" + rel).c_str(), &st), 0);
      if (version == 1) {
        EXPECT_EQ(st.st_mtim.tv_sec, stampTime) << rel;
      } else {
        EXPECT_EQ(st.st_mtim.tv_sec, exact.Seconds) << rel;
        EXPECT_EQ(st.st_mtim.tv_nsec, exact.Nanoseconds) << rel;
      }
    }
    RemoveTree(tmp / "out");
  }
}

// Windows refuses, by name and before writing anything, what Linux ships.
TEST(WindowsNames, WhatNoWindowsNameHoldsIsNamed) {
  struct Case {
    std::string path, fault;
  } cases[] = {{"docs/plain name.txt", ""},       {"日本語/résumé", ""},
               {"odd/back\\slash", "a backslash"}, {"odd/new\nline", "the control character 0x0A"},
               {"a\tb", "the control character 0x09"}, {"co:lon", "\":\""},
               {"q?", "\"?\""},                      {"dir|x/y", "\"|\""}};
  for (const auto& c : cases) {
    std::string fault = WindowsNameFault(c.path);
    EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault) << c.path;
    EXPECT_EQ(fault.empty(), c.fault.empty()) << c.path;
  }
}

TEST_F(ManifestRestore, TheRestoreModeJudgesTheFileAtItsOwnPlace) {
  File("/sub/keep.txt", "new");
  Pack({});
  ForceDirectories(tmp / "out/sub");
  WriteText(tmp / "out/sub/keep.txt", "mine");
  WriteText(tmp / "out/keep.txt", "not the product's place");
  TBackupFile bf;
  bf.SetRestoreMode(TRestoreMode::rmNoOverwrite);
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out/sub/keep.txt"), "mine");
}

// Three names of one file in two folders, and a file whose other name lies
// outside the packed tree.
class HardLinks : public ManifestRestore {
 protected:
  void MakeGroup() {
    File("/bin/tool", "one file, three names\n", 0750);
    ASSERT_EQ(::link((tmp / "src/app/bin/tool").c_str(), (tmp / "src/app/bin/tool-again").c_str()), 0);
    ForceDirectories(tmp / "src/app/lib");
    ASSERT_EQ(::link((tmp / "src/app/bin/tool").c_str(), (tmp / "src/app/lib/tool").c_str()), 0);
    File("/docs/shared", "its other name is not packed\n");
    ASSERT_EQ(::link((tmp / "src/app/docs/shared").c_str(), (tmp / "outside").c_str()), 0);
    struct timespec times[2] = {{1'100'000'001, 0}, {1'100'000'001, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "src/app/bin/tool").c_str(), times, 0), 0);
  }
  static struct stat Stat(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
};

TEST_F(HardLinks, AreStoredOnceAndInstalledAsOneFile) {
  MakeGroup();
  Pack({});
  auto manifest = ReadManifest(tmp / "setup.arv");
  ASSERT_TRUE(manifest && manifest->Items);
  std::map<std::string, std::pair<TItemKind, std::string>> kinds;
  for (const auto& item : *manifest->Items) kinds[std::string(item.Path)] = {item.Kind, std::string(item.LinkTarget)};
  EXPECT_EQ(kinds["bin/tool"].first, TItemKind::File);
  EXPECT_EQ(kinds["bin/tool-again"], std::make_pair(TItemKind::HardLink, std::string("bin/tool")));
  EXPECT_EQ(kinds["lib/tool"], std::make_pair(TItemKind::HardLink, std::string("bin/tool")));
  EXPECT_EQ(kinds["docs/shared"].first, TItemKind::File);
  EXPECT_EQ(manifest->TotalSize, 22 + 29) << "the group's content counts once";

  TBackupFile bf;
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out")) << bf.ErrorDetail() << run.ErrorDetail();
  struct stat tool = Stat(tmp / "out/bin/tool");
  for (const char* name : {"bin/tool-again", "lib/tool"}) {
    struct stat st = Stat(tmp / "out" + "/" + name);
    EXPECT_EQ(st.st_ino, tool.st_ino) << name;
  }
  EXPECT_EQ(tool.st_nlink, 3u);
  EXPECT_EQ(tool.st_mode & 07777u, 0750u);
  EXPECT_EQ(tool.st_mtim.tv_sec, 1'100'000'001);
  EXPECT_EQ(tool.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(ReadText(tmp / "out/lib/tool"), "one file, three names\n");
  EXPECT_EQ(Stat(tmp / "out/docs/shared").st_nlink, 1u);
  EXPECT_EQ(ReadText(tmp / "out/docs/shared"), "its other name is not packed\n");
}

// Each name is judged as a file: the one the mode keeps stays as it is, and
// the first name written takes the content, which the others then link to.
TEST_F(HardLinks, TheRestoreModeJudgesEachNameAndTheDryRunAgrees) {
  MakeGroup();
  Pack({});
  ForceDirectories(tmp / "out/bin");
  WriteText(tmp / "out/bin/tool", "mine, and newer");
  TBackupFile bf;
  bf.SetRestoreMode(TRestoreMode::rmNewer);
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"), {.Select = [](const std::string& path) {
                         return !path.starts_with("docs");
                       }});
  auto plan = run.Plan(tmp / "setup.arv", tmp / "out");
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].Path, tmp / "out/bin/tool");
  EXPECT_EQ(plan[0].Action, TRestoreAction::KeepNewer);
  EXPECT_EQ(plan[1].Path, tmp / "out/bin/tool-again");
  EXPECT_EQ(plan[1].Action, TRestoreAction::Create);
  EXPECT_EQ(plan[1].HardLinkOf, "") << "it takes the content itself";
  EXPECT_EQ(plan[2].Action, TRestoreAction::Create);
  EXPECT_EQ(plan[2].HardLinkOf, tmp / "out/bin/tool-again");

  ASSERT_TRUE(run.Restore(tmp / "setup.arv", tmp / "out")) << bf.ErrorDetail() << run.ErrorDetail();
  EXPECT_EQ(ReadText(tmp / "out/bin/tool"), "mine, and newer");
  EXPECT_EQ(Stat(tmp / "out/bin/tool").st_nlink, 1u);
  EXPECT_EQ(ReadText(tmp / "out/bin/tool-again"), "one file, three names\n");
  EXPECT_EQ(Stat(tmp / "out/lib/tool").st_ino, Stat(tmp / "out/bin/tool-again").st_ino);
  EXPECT_FALSE(FileExists(tmp / "out/docs/shared"));
}

// Only a manifest can name a second name of a file: a plain archive holds a copy under each.
TEST_F(HardLinks, APlainArchiveHoldsEachNameAsAFile) {
  MakeGroup();
  pack::Pack(tmp / "plain.arv", pack::CollectFolderContents(tmp / "src/app", {}), {});
  EXPECT_EQ(ReadManifest(tmp / "plain.arv")->TotalSize, 3 * 22 + 29);
}

TEST_F(ManifestRestore, WithoutAManifestTheArchiveRestoresFlatAsEver) {
  File("/a/copyright", "one");
  File("/b/copyright", "two");
  pack::Pack(tmp / "plain.arv", pack::CollectFolderContents(tmp / "src/app", {}), {});
  auto manifest = ReadManifest(tmp / "plain.arv");
  ASSERT_TRUE(manifest);
  EXPECT_FALSE(manifest->Items);
  EXPECT_EQ(manifest->TotalSize, 6);
  TBackupFile bf;
  TManifestRestore run(bf, manifest);
  ASSERT_TRUE(run.Restore(tmp / "plain.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out/copyright"), "two");
  EXPECT_EQ(Tree(tmp / "out").size(), 1u);
  EXPECT_FALSE(ReadManifest(tmp / "missing.arv"));
}

TEST_F(ManifestRestore, FreeSpaceCountsWhatIsStillToBeWritten) {
  File("/a.bin", std::string(10000, 'a'));
  File("/b.bin", std::string(1, 'b'));
  Pack({});
  TBackupFile bf;
  TManifestRestore run(bf, ReadManifest(tmp / "setup.arv"));
  std::string seen;
  auto disk = [&](std::int64_t available) {
    return [&seen, available](const std::string& path) {
      seen = path;
      return std::optional<platform::TDiskSpace>({available, 4096});
    };
  };
  // 12,288 + 4,096 bytes in whole blocks; the target does not exist yet, so its parent is asked.
  auto shortage = CheckFreeSpace(run, tmp / "new/dir", disk(16383));
  ASSERT_TRUE(shortage);
  EXPECT_EQ(seen, tmp.path());
  EXPECT_EQ(shortage->Needed, 16384);
  EXPECT_EQ(shortage->Message(), "Not enough free space for the installation in \"" + tmp / "new/dir" +
                                     "\": it needs 16384 bytes (0.0 MiB) and 16383 bytes (0.0 MiB) are free.");
  EXPECT_FALSE(CheckFreeSpace(run, tmp / "new/dir", disk(16384)));
  // A reinstall frees what it overwrites.
  ForceDirectories(tmp / "out");
  WriteText(tmp / "out/a.bin", std::string(9000, 'x'));
  EXPECT_FALSE(CheckFreeSpace(run, tmp / "out", disk(4096)));
  EXPECT_FALSE(Exists(tmp / "new"));
  // A folder standing where a file goes frees nothing: no file replaces a folder.
  ForceDirectories(tmp / "folder/a.bin");
  shortage = CheckFreeSpace(run, tmp / "folder", disk(16383));
  ASSERT_TRUE(shortage);
  EXPECT_EQ(shortage->Needed, 16384);
}

}  // namespace
}  // namespace arv::test
