// Nothing is written where it does not belong: whatever stands at a target's
// name is replaced by a new file of the restore's own, a link anywhere on the
// way fails the file instead of leading it out of the restore directory, and
// a cut file is appended to only while it is still the file that was made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "archive_bytes.h"
#include "event_log.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

class TargetsTest : public ::testing::Test {
 protected:
  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  TBackupFile bf;
};

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A running program: a copy of sleep started from where the target goes.
class TRunningProgram {
 public:
  explicit TRunningProgram(const std::string& path) {
    WriteFile(path, ReadFile("/bin/sleep"));
    chmod(path.c_str(), 0755);
    FPid = fork();
    if (FPid == 0) {
      execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until exec has happened the file is not busy.
    std::string exe = "/proc/" + std::to_string(FPid) + "/exe";
    char seen[4096];
    for (int i = 0; i < 400; ++i) {
      ssize_t n = readlink(exe.c_str(), seen, sizeof seen);
      if (n > 0 && std::string(seen, static_cast<std::size_t>(n)) == path) break;
      usleep(5000);
    }
  }
  ~TRunningProgram() {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }

 private:
  pid_t FPid;
};

// Each row puts something at out/F; the restore must leave it alone and put a
// new regular file holding the archive's bytes at the name.
TEST_F(TargetsTest, WhateverStandsAtTheTargetIsReplacedNeverWrittenThrough) {
  struct Case {
    const char* name;
    std::function<void(const std::string& target, const std::string& other)> plant;
    bool needsRoot;
  } cases[] = {
      {"another name of a file (a hard link)",
       [](const std::string& t, const std::string& o) {
         WriteText(o, "precious");
         ASSERT_EQ(link(o.c_str(), t.c_str()), 0);
       },
       false},
      {"a symbolic link", [](const std::string& t, const std::string& o) {
         WriteText(o, "precious");
         ASSERT_EQ(symlink(o.c_str(), t.c_str()), 0);
       }, false},
      {"a FIFO, which would block an open for writing",
       [](const std::string& t, const std::string&) { ASSERT_EQ(mkfifo(t.c_str(), 0644), 0); }, false},
      {"a socket",
       [](const std::string& t, const std::string&) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", t.c_str());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         close(fd);
       },
       false},
      {"a character device, which would swallow the bytes",
       [](const std::string& t, const std::string&) { ASSERT_EQ(mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
       true},
      {"an empty file", [](const std::string& t, const std::string&) { WriteText(t, ""); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;
    TTempDir box;
    ASSERT_EQ(mkdir((box / "out").c_str(), 0755), 0);
    c.plant(box / "out/F", box / "other");
    WriteFile(tmp / "a.arv", TArchiveBytes().Header(3).Entry("C:\\F", kStampB).Section({'n', 'e', 'w'}).End().bytes());
    ASSERT_TRUE(bf.Restore(tmp / "a.arv", box / "out"));
    EXPECT_TRUE(S_ISREG(StatOf(box / "out/F").st_mode));
    EXPECT_EQ(StatOf(box / "out/F").st_nlink, 1u);
    EXPECT_EQ(ReadText(box / "out/F"), "new");
    EXPECT_EQ(StampOf(box / "out/F"), kStampB);
    if (Exists(box / "other")) {
      EXPECT_EQ(ReadText(box / "other"), "precious");
    }
  }
}

// Writing over a program that runs fails with "Text file busy"; the name is
// given to the new file instead and the running program keeps its own copy.
TEST_F(TargetsTest, RunningProgramAtTheTargetIsReplaced) {
  ASSERT_EQ(mkdir((tmp / "out").c_str(), 0755), 0);
  TRunningProgram running(tmp / "out/tool");
  WriteFile(tmp / "a.arv", TArchiveBytes().Header(3).Entry("C:\\tool").Section({'n', 'e', 'w'}).End().bytes());
  ASSERT_TRUE(bf.Restore(tmp / "a.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out/tool"), "new");
}

// A link on the way to a target, planted before the restore or swapped in for
// a directory while it runs, fails the file that would pass through it and
// changes nothing outside the restore directory.
TEST_F(TargetsTest, LinkOnTheWayFailsTheFileInsteadOfLeadingOut) {
  struct Case {
    const char* name;
    bool planted;  // else swapped in for out/sub while the first file is written
  } cases[] = {{"planted before the restore", true}, {"swapped in during the restore", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir box;
    ASSERT_EQ(mkdir((box / "out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((box / "victim").c_str(), 0755), 0);
    if (c.planted) {
      ASSERT_EQ(symlink("../victim", (box / "out/sub").c_str()), 0);
    }
    TArchiveBytes ar;
    ar.Header(40000).Entry("C:\\sub\\first").Section(Pattern(40000)).Entry("C:\\sub\\evil.txt").Section({'!'}).End();
    WriteFile(tmp / "a.arv", ar.bytes());
    bf.SetRestoreFullPath(true);
    TEventLog log;
    log.Attach(bf);
    bool swapped = false;
    bf.OnProgress = [&](TObject*, std::string f, TPercentage, bool&) {
      if (c.planted || swapped || f.empty()) return;
      swapped = true;
      ASSERT_EQ(rename((box / "out/sub").c_str(), (box / "out/gone").c_str()), 0);
      ASSERT_EQ(symlink("../victim", (box / "out/sub").c_str()), 0);
    };
    EXPECT_FALSE(bf.Restore(tmp / "a.arv", box / "out"));
    EXPECT_EQ(bf.ErrorCode(), 1);
    EXPECT_NE(bf.ErrorDetail().find("Cannot create directory \"" + box / "out/sub\". It is a symbolic link"),
              std::string::npos)
        << bf.ErrorDetail();
    EXPECT_FALSE(Exists(box / "victim/evil.txt"));
    EXPECT_FALSE(Exists(box / "victim/first"));
  }
}

// While the user fetches the next volume, something may be put at the cut
// file's name (here another name of a file elsewhere): the cut file is still
// written under its temporary name, and when complete it replaces that name
// without writing through it.
TEST_F(TargetsTest, NameTakenAtTheDiskPromptIsReplacedNotWrittenThrough) {
  ASSERT_EQ(mkdir((tmp / "out").c_str(), 0755), 0);
  WriteFile(tmp / "a.arv", TArchiveBytes().Header(4).Entry("C:\\CUT").Section({'a', 'b'}).Marker("002").bytes());
  WriteFile(tmp / "a.002", TArchiveBytes().Section({'c', 'd'}).End().bytes());
  WriteText(tmp / "other", "precious");
  host.onBox = [&](const TShownBox&) { ASSERT_EQ(link((tmp / "other").c_str(), (tmp / "out/CUT").c_str()), 0); };
  ASSERT_TRUE(bf.Restore(tmp / "a.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out/CUT"), "abcd");
  EXPECT_EQ(ReadText(tmp / "other"), "precious");
}

// A chain of volumes that comes back to a volume already read would be asked
// for and appended for ever; it is refused before anyone is asked.
TEST_F(TargetsTest, VolumeChainThatReturnsToAVolumeIsRefused) {
  WriteFile(tmp / "a.arv", TArchiveBytes().Header(3).Entry("C:\\F").Section({'a'}).Marker("002").bytes());
  WriteFile(tmp / "a.002", TArchiveBytes().Section({'b'}).Marker("003").bytes());
  WriteFile(tmp / "a.003", TArchiveBytes().Section({'c'}).Marker("002").bytes());
  // Should the chain go round, Cancel at the fourth prompt ends it: a failure, never a hang.
  host.onBox = [&](const TShownBox&) {
    if (host.boxes.size() == 4) host.answers.push_back(TMsgResult::Cancel);
  };
  try {
    bf.Restore(tmp / "a.arv", tmp / "out");
    ADD_FAILURE() << "ran to an end";
  } catch (const EArchiveError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid archive type: the volume chain returns to " + tmp / "a.002");
  }
  EXPECT_EQ(host.boxes.size(), 2u) << "disks 2 and 3 asked for, not 2 again";
  EXPECT_FALSE(Exists(tmp / "out/F")) << "the file never came to its end";
}

}  // namespace
}  // namespace arv::test
