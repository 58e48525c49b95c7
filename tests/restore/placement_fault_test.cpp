// Failures injected at the N-th call of every kind the placement makes
// (open, mkdir, rename or link, close, sync, chmod, symlink), for every N a small
// product needs, while a newer version is installed over an older one. This
// executable links with --wrap for each of those calls. Every run ends with a
// stated failure or the whole new tree; nothing outside changes, no name of
// the product ever holds a part of a file, and no temporary file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "base/file_services.h"
#include "fake_host.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "restore/manifest_restore.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

namespace {

enum TKind { kOpen, kMkdir, kRename, kClose, kSync, kChmod, kSymlink, kKinds };
const char* const kKindNames[] = {"open", "mkdir", "rename", "close", "sync", "chmod", "symlink"};

// Counted on the syncing thread of a placement too.
std::atomic<bool> g_counting = false;
std::atomic<int> g_calls[kKinds] = {};
int g_failKind = -1;
int g_failAt = 0;
// A filesystem without nameless files (O_TMPFILE), where every file is
// written under a temporary name of its own.
bool g_noNamelessFiles = false;
// A filesystem that cannot give a file a further name: a hard link (linkat
// without flags; a nameless file takes its name with one) fails as across filesystems.
bool g_noHardLinks = false;
// The regular file whose close was made to fail (device and inode; 0 for none),
// held open so that its inode is not given to a file made after it.
dev_t g_failedDev = 0;
ino_t g_failedIno = 0;
int g_failedHold = -1;
// The link of a file of this name waits until this many other links were
// made meanwhile (by threads that name behind the run), or long enough to
// tell that none will come.
std::string g_holdLinkOf;
int g_holdFor = 0;
std::mutex g_holdMutex;
std::condition_variable g_held;
bool g_holding = false, g_holdMet = false;
int g_linksWhileHeld = 0;
// Every sync that another thread than the test's makes fails.
std::atomic<bool> g_failOtherThreadsSync = false;
const std::thread::id g_testThread = std::this_thread::get_id();

// Counts the call; true when it is the one to fail.
bool Fails(TKind kind) {
  if (!g_counting) return false;
  return ++g_calls[kind] == g_failAt && g_failKind == kind;
}

}  // namespace

extern "C" {
int __real_openat(int dir, const char* path, int flags, ...);
int __real_mkdirat(int dir, const char* path, mode_t mode);
int __real_renameat(int from, const char* a, int to, const char* b);
int __real_linkat(int from, const char* a, int to, const char* b, int flags);
int __real_close(int fd);
int __real_syncfs(int fd);
int __real_fsync(int fd);
int __real_fchmod(int fd, mode_t mode);
int __real_symlinkat(const char* target, int dir, const char* path);
long __real_syscall(long number, ...);

int __wrap_openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (g_noNamelessFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (Fails(kOpen)) {
    errno = EIO;
    return -1;
  }
  return __real_openat(dir, path, flags, mode);
}
int __wrap_mkdirat(int dir, const char* path, mode_t mode) {
  if (Fails(kMkdir)) {
    errno = ENOSPC;
    return -1;
  }
  return __real_mkdirat(dir, path, mode);
}
int __wrap_renameat(int from, const char* a, int to, const char* b) {
  if (Fails(kRename)) {
    errno = EIO;
    return -1;
  }
  return __real_renameat(from, a, to, b);
}
int __wrap_linkat(int from, const char* a, int to, const char* b, int flags) {
  if (g_noHardLinks && flags == 0) {
    errno = EXDEV;
    return -1;
  }
  if (Fails(kRename)) {
    errno = EIO;
    return -1;
  }
  {
    std::unique_lock lock(g_holdMutex);
    if (!g_holdLinkOf.empty() && g_holdLinkOf == b) {
      g_holdLinkOf.clear();
      g_holding = true;
      g_holdMet = g_held.wait_for(lock, std::chrono::seconds(20), [] { return g_linksWhileHeld >= g_holdFor; });
      g_holding = false;
    } else if (g_holding) {
      ++g_linksWhileHeld;
      g_held.notify_all();
    }
  }
  return __real_linkat(from, a, to, b, flags);
}
int __wrap_close(int fd) {
  struct stat st;
  bool file = g_counting && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool fails = Fails(kClose);
  if (fails && file) {
    g_failedDev = st.st_dev;
    g_failedIno = st.st_ino;
    g_failedHold = ::dup(fd);
  }
  int result = __real_close(fd);  // the descriptor is gone whatever close says
  if (fails) {
    errno = EIO;
    return -1;
  }
  return result;
}
int __wrap_syncfs(int fd) {
  if (Fails(kSync) || (g_failOtherThreadsSync && std::this_thread::get_id() != g_testThread)) {
    errno = EIO;
    return -1;
  }
  return __real_syncfs(fd);
}
int __wrap_fsync(int fd) {
  if (Fails(kSync)) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}
int __wrap_fchmod(int fd, mode_t mode) {
  if (Fails(kChmod)) {
    errno = EPERM;
    return -1;
  }
  return __real_fchmod(fd, mode);
}
int __wrap_symlinkat(const char* target, int dir, const char* path) {
  if (Fails(kSymlink)) {
    errno = ENOSPC;
    return -1;
  }
  return __real_symlinkat(target, dir, path);
}
long __wrap_syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& v : a) v = va_arg(args, long);
  va_end(args);
#ifdef SYS_openat2
  if (number == SYS_openat2 && Fails(kOpen)) {
    errno = EIO;
    return -1;
  }
#endif
  return __real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
}

namespace arv::test {
namespace {


class PlacementFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { FOldMask = ::umask(022); }
  void TearDown() override { ::umask(FOldMask); }

  void Product(const std::string& root, const std::string& version) {
    ForceDirectories(root + "/bin");
    ForceDirectories(root + "/etc/conf.d");
    ForceDirectories(root + "/empty");
    WriteText(root + "/bin/tool", version + std::string(40000, 't'));
    ::chmod((root + "/bin/tool").c_str(), 0755);
    WriteText(root + "/etc/secret", version + "secret");
    ::chmod((root + "/etc/secret").c_str(), 0600);
    WriteText(root + "/etc/conf.d/a.conf", version + "a");
    WriteText(root + "/readme", version);
    ::link((root + "/readme").c_str(), (root + "/etc/readme").c_str());
    if (version == "new") WriteText(root + "/added", "a name the old version lacks");
    ::symlink("bin/tool", (root + "/tool").c_str());
    SetModifiedTime(root + "/readme", version == "old" ? 1'500'000'000 : 1'600'000'000);
  }

  void Pack(const std::string& src, const std::string& archive) {
    pack::TPackOptions options;
    options.SaveFileID = true;
    pack::Pack(archive, pack::CollectFolderContents(src, {}), options);
  }

  // The restore of archive into out; false with what was said on failure.
  bool Install(const std::string& archive, std::string& said, bool namesBehind = false) {
    TBackupFile bf;
    bf.NamesBehind = namesBehind;
    bf.OnError = [](TObject*, std::int32_t, std::string) {};
    try {
      TManifestRestore run(bf, ReadManifest(archive));
      bool ok = run.Restore(archive, tmp / "out");
      said = bf.ErrorDetail() + run.ErrorDetail();
      return ok;
    } catch (const std::exception& e) {
      said = e.what();
      return false;
    }
  }

  void EveryCallFails();

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  mode_t FOldMask;
};

// Where the filesystem cannot link, a further name of a file gets a copy of
// it, and the restore says so once, with the name.
TEST_F(PlacementFaultTest, WhereNoHardLinkCanBeMadeEachNameGetsACopy) {
  Product(tmp / "new", "new");
  Pack(tmp / "new", tmp / "new.arv");
  std::vector<std::string> warnings;
  TTreeOptions options;
  options.OnWarning = [&](const std::string& message) { warnings.push_back(message); };
  TBackupFile bf;
  TManifestRestore run(bf, ReadManifest(tmp / "new.arv"), options);
  g_noHardLinks = true;
  bool ok = run.Restore(tmp / "new.arv", tmp / "out");
  g_noHardLinks = false;
  ASSERT_TRUE(ok) << bf.ErrorDetail() << run.ErrorDetail();
  EXPECT_EQ(Snapshot(tmp / "out"), Snapshot(tmp / "new"));
  struct stat a, b;
  ASSERT_EQ(::stat((tmp / "out/readme").c_str(), &a), 0);
  ASSERT_EQ(::stat((tmp / "out/etc/readme").c_str(), &b), 0);
  EXPECT_NE(a.st_ino, b.st_ino);
  EXPECT_EQ(b.st_mtime, 1'600'000'000);
  EXPECT_EQ(warnings, std::vector<std::string>{"\"readme\" is installed as a copy of \"etc/readme\", not as a hard link "
                                               "of it: " + platform::ErrorMessage(EXDEV)});
}

// The system tells of a failure to write back once to each open file, so a
// failure met by the sync that runs beside the install is the install's,
// though the final sync finds nothing more to report.
TEST_F(PlacementFaultTest, AFailureToWriteBackMetBesideTheRunFailsIt) {
  Product(tmp / "new", "new");
  Pack(tmp / "new", tmp / "new.arv");
  std::string said;
  g_failOtherThreadsSync = true;
  bool ok = Install(tmp / "new.arv", said);
  g_failOtherThreadsSync = false;
  EXPECT_FALSE(ok);
  EXPECT_NE(said.find("Cannot put on the disk what was written to \"" + std::string(tmp / "out") + "\"."),
            std::string::npos) << said;
  EXPECT_NE(said.find(platform::ErrorMessage(EIO)), std::string::npos) << said;
}

// A file named behind the run fails late, while the other threads have named
// the files of later folders: those names are taken back, a file standing
// at a later name is not replaced, a folder made for later files goes, and
// the run ends as one named in turn.
TEST_F(PlacementFaultTest, AFailureBehindTheRunTakesBackWhatLaterFilesDid) {
  for (int d = 0; d < 3; ++d) {
    ForceDirectories(tmp / ("new/d" + std::to_string(d)));
    for (int i = 0; i < (d == 0 ? 30 : 10); ++i)
      WriteText(tmp / ("new/d" + std::to_string(d) + "/f" + std::to_string(i) + ".txt"), "new " + std::to_string(i));
  }
  Pack(tmp / "new", tmp / "new.arv");
  auto install = [&](bool behind) {
    std::filesystem::remove_all(tmp / "out");
    for (const char* folder : {"out/d0/f29.txt", "out/d2"}) ForceDirectories(tmp / folder);
    WriteText(tmp / "out/d0/f29.txt/keep", "a folder stands at the last name of d0");
    WriteText(tmp / "out/d2/f5.txt", "stood before");
    std::string said;
    EXPECT_FALSE(Install(tmp / "new.arv", said, behind));
    return std::make_pair(said, Snapshot(tmp / "out"));
  };
  auto inTurn = install(false);
  // d0, d1 and d2 each to a thread of their own; d0's last file waits
  // until the other two have named some of theirs.
  TPlacement::SetNamingThreads(3);
  g_holdLinkOf = "f29.txt";
  g_holdFor = 6;
  g_linksWhileHeld = 0;
  auto behind = install(true);
  TPlacement::SetNamingThreads(0);
  EXPECT_TRUE(g_holdMet) << "no other folder was named while d0/f29.txt waited";
  EXPECT_NE(inTurn.first.find(tmp / "out/d0/f29.txt"), std::string::npos) << inTurn.first;
  EXPECT_EQ(behind.first, inTurn.first);
  EXPECT_EQ(behind.second, inTurn.second);
  EXPECT_EQ(ReadText(tmp / "out/d2/f5.txt"), "stood before");
}

// Every call of every kind failed in turn; then all again where files
// cannot be made without a name.
TEST_F(PlacementFaultTest, EveryCallOfEveryKindFailsCleanly) {
  EveryCallFails();
  if (HasFailure()) return;
  g_noNamelessFiles = true;
  EveryCallFails();
  g_noNamelessFiles = false;
}

void PlacementFaultTest::EveryCallFails() {
  SCOPED_TRACE(g_noNamelessFiles ? "without nameless files" : "with nameless files");
  Product(tmp / "old", "old");
  Product(tmp / "new", "new");
  Pack(tmp / "old", tmp / "old.arv");
  Pack(tmp / "new", tmp / "new.arv");
  RemoveTree(tmp / "outside");
  MakeDirectory(tmp / "outside");
  WriteText(tmp / "outside/keep", "keep");
  auto outside = Snapshot(tmp / "outside");
  auto oldTree = Snapshot(tmp / "old"), newTree = Snapshot(tmp / "new");
  int runs = 0;
  for (int kind = 0; kind < kKinds; ++kind) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string("failing ") + kKindNames[kind] + " call " + std::to_string(n));
      RemoveTree(tmp / "out");
      std::string said;
      ASSERT_TRUE(Install(tmp / "old.arv", said)) << said;
      std::fill(std::begin(g_calls), std::end(g_calls), 0);
      g_failKind = kind;
      g_failAt = n;
      g_failedIno = 0;
      g_counting = true;
      bool ok = Install(tmp / "new.arv", said);
      g_counting = false;
      bool reached = g_calls[kind] >= n;
      ++runs;

      auto got = Snapshot(tmp / "out");
      EXPECT_EQ(Snapshot(tmp / "outside"), outside);
      if (ok) {
        EXPECT_EQ(got, newTree) << "a run that says it is complete is complete";
      } else {
        EXPECT_FALSE(said.empty()) << "a failure says what failed";
      }
      for (const auto& [rel, what] : got) {
        EXPECT_EQ(rel.find("/.arv-"), std::string::npos) << rel << ": a temporary file stayed";
        if (what.find(" file ") == std::string::npos) continue;
        bool isOld = oldTree.contains(rel) && ContentOf(oldTree[rel]) == ContentOf(what);
        bool isNew = newTree.contains(rel) && ContentOf(newTree[rel]) == ContentOf(what);
        EXPECT_TRUE(isOld || isNew) << rel << " holds a part";
      }
      // A file whose close failed never stands under a name in the tree.
      if (g_failedIno != 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp / "out")) {
          struct stat st;
          if (::lstat(entry.path().c_str(), &st) == 0 && st.st_dev == g_failedDev && st.st_ino == g_failedIno)
            ADD_FAILURE() << entry.path() << ": its close failed";
        }
      }
      if (g_failedHold >= 0) ::close(g_failedHold);
      g_failedHold = -1;
      if (HasFailure() || !reached) break;
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(runs, 30);
}

}  // namespace
}  // namespace arv::test
