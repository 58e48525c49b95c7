// Target files that cannot be completed: a file-size limit that the disk
// reaches mid-file, and failures injected into write(2) itself (this
// executable links with --wrap=write). Each must become error code 1 naming
// the file, stop the restore and leave the files before it intact.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "archive_bytes.h"
#include "fake_host.h"
#include "base/platform.h"
#include "restore/backup.h"
#include "temp_dir.h"

// What the next write to the armed file does.
enum class TInjected { None, ShortThenFail, ShortOnly, Error, Zero };
static TInjected g_injected = TInjected::None;
static int g_injectedErrno = 0;
static std::string g_armedPath;

extern "C" ssize_t __real_write(int fd, const void* buffer, size_t count);

// Only writes to the armed files are touched (a file is written without a
// name or under a temporary one, so the restore directory's prefix arms
// them); test output and everything else pass.
extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (g_injected == TInjected::None || fd <= 2) return __real_write(fd, buffer, count);
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n < 0 || !std::string(target, static_cast<std::size_t>(n)).starts_with(g_armedPath))
    return __real_write(fd, buffer, count);
  switch (g_injected) {
    case TInjected::ShortThenFail:
      g_injected = TInjected::Error;  // the disk fills after half a block
      return __real_write(fd, buffer, count / 2);
    case TInjected::ShortOnly:
      return __real_write(fd, buffer, count > 1 ? count / 2 : count);
    case TInjected::Error:
      errno = g_injectedErrno;
      return -1;
    case TInjected::Zero:
      return 0;
    case TInjected::None:
      break;
  }
  return __real_write(fd, buffer, count);
}

namespace arv::test {
namespace {

class WriteFailureTest : public ::testing::Test {
 protected:
  void TearDown() override { g_injected = TInjected::None; }

  // FIRST, then a file cut across two volumes (a.arv, a.002), then AFTER.
  void WriteArchive() {
    TArchiveBytes v1, v2;
    v1.Header(50000).Entry("C:\\FIRST").Magic().Compressed(first).End();
    v1.Entry("C:\\BIG").Magic().Stored(Bytes(big.begin(), big.begin() + 16384));
    v1.Stored(Bytes(big.begin() + 16384, big.begin() + 30000)).End().Marker("002");
    v2.Magic().Stored(Bytes(big.begin() + 30000, big.end())).End().Entry("C:\\AFTER").Section({1}).End();
    WriteFile(tmp / "a.arv", v1.bytes());
    WriteFile(tmp / "a.002", v2.bytes());
  }

  // Arms injected as soon as BIG begins, for every file written after it.
  void ArmAtBig(TInjected injected, int err) {
    bf.OnRestoreFile = [this, injected, err](TObject*, std::string& f, std::int32_t, bool&) {
      if (!f.ends_with("BIG")) return;
      g_armedPath = out.path() + "/";
      g_injected = injected;
      g_injectedErrno = err;
    };
  }

  bool Restore() {
    bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
    bf.OnError = [this](TObject*, std::int32_t code, std::string) { errors.push_back(code); };
    return bf.Restore(tmp / "a.arv", out.path());
  }

  void ExpectStoppedAt(const std::string& file, const std::string& reason) {
    EXPECT_EQ(bf.ErrorCode(), 1);
    EXPECT_EQ(errors, std::vector<int>{1});
    EXPECT_NE(bf.ErrorDetail().find(out / file), std::string::npos) << bf.ErrorDetail();
    EXPECT_NE(bf.ErrorDetail().find(reason), std::string::npos) << bf.ErrorDetail();
    EXPECT_EQ(ReadFile(out / "FIRST"), first);
    EXPECT_FALSE(Exists(out / file)) << "a file that failed never takes its name";
    EXPECT_FALSE(Exists(out / "AFTER"));
    platform::TErrorCode err = 0;
    EXPECT_EQ(platform::ListDirectory(out.path(), err).size(), 1u) << "no temporary file stays";
  }

  TTempDir tmp, out;
  TFakeHost host;
  TScopedHost scoped{host};
  TBackupFile bf;
  std::vector<int> errors;
  Bytes first = Pattern(5000, 1), big = Noise(45000, 2);  // FIRST is compressed, BIG stored
};

TEST_F(WriteFailureTest, FileSizeLimitReachedMidFile) {
  WriteArchive();
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 20000;  // FIRST fits, BIG stops inside its second block
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool result = Restore();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(result);
  ExpectStoppedAt("BIG", std::strerror(EFBIG));
}

TEST_F(WriteFailureTest, InjectedWriteFailures) {
  struct Case {
    const char* name;
    TInjected injected;
    int err;
    const char* reason;
  } cases[] = {
      {"short write, then the disk is full", TInjected::ShortThenFail, ENOSPC, "No space left on device"},
      {"input/output error", TInjected::Error, EIO, "Input/output error"},
      {"a write that stores nothing", TInjected::Zero, 0, "No space left on device"},
  };
  WriteArchive();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    ArmAtBig(c.injected, c.err);
    EXPECT_FALSE(Restore());
    g_injected = TInjected::None;
    ExpectStoppedAt("BIG", c.reason);
    unlink((out / "FIRST").c_str());
    unlink((out / "BIG").c_str());
  }
}

TEST_F(WriteFailureTest, FailureWhileAppendingInTheNextVolume) {
  WriteArchive();
  // Armed once the first volume's part is written: the append in a.002 fails.
  bf.OnProgress = [this](TObject*, std::string f, TPercentage, bool&) {
    if (f == out / "BIG" && bf.BytesDone() == static_cast<std::int64_t>(first.size()) + 30000) {
      g_armedPath = out.path() + "/";
      g_injected = TInjected::Error;
      g_injectedErrno = EIO;
    }
  };
  EXPECT_FALSE(Restore());
  ExpectStoppedAt("BIG", "Input/output error");
}

TEST_F(WriteFailureTest, ShortWritesThatGoOnAreCompleted) {
  WriteArchive();
  ArmAtBig(TInjected::ShortOnly, 0);
  EXPECT_TRUE(Restore());
  EXPECT_EQ(ReadFile(out / "BIG"), big);
  EXPECT_EQ(ReadFile(out / "AFTER"), Bytes{1});
}

}  // namespace
}  // namespace arv::test
