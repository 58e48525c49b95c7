// Two installers started by one user load their configurations at the same
// time, round after round: each must read its own values, never the other's
// and never nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "config/setup_config.h"
#include "pack/config_writer.h"
#include "temp_dir.h"

namespace arv::setup {
namespace {

constexpr int kRounds = 1000;

// Loads config kRounds times as an installer does (a copy of its own,
// written, read, deleted); returns how many loads did not give app.
int LoadRepeatedly(const std::string& config, const std::string& app) {
  int wrong = 0;
  for (int i = 0; i < kRounds; ++i) {
    TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
    TLineBuffer memo;
    try {
      wrong += LoadSetupValues(config, memo, temp).App != app;
    } catch (const std::exception&) {
      ++wrong;
    }
    temp.Delete();
  }
  return wrong;
}

TEST(ConcurrentLoadTest, TwoInstallersEachReadTheirOwnValues) {
  test::TTempDir dir;
  const std::string runtime = dir / "runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string apps[2] = {"First Product", "Second Product"};
  for (const std::string& app : apps)
    pack::WriteConfigFile(dir / app, "[Setup]\r\nApp=" + app + "\r\nDir=/opt/" + app + "\r\n");

  // Both start when the parent closes the pipe, so that their loads overlap.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) > 0) {
      }
      _exit(std::min(LoadRepeatedly(dir / apps[k], apps[k]), 255));
    }
  }
  close(start[0]);
  close(start[1]);
  for (int k = 0; k < 2; ++k) {
    int status = 0;
    ASSERT_EQ(waitpid(children[k], &status, 0), children[k]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << apps[k] << ": loads that gave other values (255 means 255 or more)";
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "copies left behind";
}

}  // namespace
}  // namespace arv::setup
