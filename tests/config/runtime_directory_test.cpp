#include "config/runtime_directory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "config/temp_config_file.h"
#include "base/errors.h"
#include "env_setting.h"
#include "temp_dir.h"

namespace arv::setup {
namespace {

using test::TEnvSetting;

std::string UserName() {
  passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

mode_t Mode(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class RuntimeDirectoryTest : public ::testing::Test {
 protected:
  std::string Fallback() const { return FScratch / ("runtime-" + UserName()); }
  test::TTempDir FScratch;
  TEnvSetting FTmpdir{"TMPDIR", FScratch.path().c_str()};
};

// The directory the session names is used as it stands, whatever its mode,
// as long as nobody else can write to it.
TEST_F(RuntimeDirectoryTest, XdgRuntimeDirOfThisUserIsUsedAsItStands) {
  std::string xdg = FScratch / "xdg";
  ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(chmod(xdg.c_str(), 0755), 0);
  TEnvSetting env("XDG_RUNTIME_DIR", xdg.c_str());
  TRuntimeDirectory dir = RuntimeDirectory();
  EXPECT_EQ(dir.Path, xdg);
  EXPECT_EQ(dir.Error, 0);
  EXPECT_EQ(Mode(xdg), 0755u);
}

// A runtime directory that is not private is neither used nor changed: the
// copy goes to the fallback instead.
TEST_F(RuntimeDirectoryTest, XdgRuntimeDirThatIsNotPrivateIsLeftAlone) {
  const struct {
    const char* what;
    mode_t mode;
    bool foreign;
  } cases[] = {
      {"writable by everyone, sticky", 01777, false},
      {"writable by the group", 0770, false},
      {"another user's", 0700, true},
  };
  for (const auto& c : cases) {
    if (c.foreign && geteuid() != 0) continue;  // only root can give a directory away
    std::string xdg = FScratch / "xdg";
    ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
    ASSERT_EQ(chmod(xdg.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(xdg.c_str(), 65534, 65534), 0);
    }
    TEnvSetting env("XDG_RUNTIME_DIR", xdg.c_str());
    TRuntimeDirectory dir = RuntimeDirectory();
    EXPECT_EQ(dir.Path, Fallback()) << c.what;
    EXPECT_EQ(dir.Error, 0) << c.what;
    EXPECT_EQ(Mode(xdg), c.mode) << c.what;
    ASSERT_EQ(rmdir(xdg.c_str()), 0);
  }
}

TEST_F(RuntimeDirectoryTest, FallbackIsMadeWhenXdgRuntimeDirIsUnusable) {
  std::string file = FScratch / "not-a-directory";
  test::WriteText(file, "");
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "/nonexistent/xdg", file.c_str()}) {
    TEnvSetting env("XDG_RUNTIME_DIR", xdg);
    TRuntimeDirectory dir = RuntimeDirectory();
    EXPECT_EQ(dir.Path, Fallback()) << (xdg ? xdg : "unset");
    EXPECT_EQ(dir.Error, 0);
    EXPECT_EQ(Mode(Fallback()), 0700u);
  }
}

// In a shared temporary directory someone else may have planted the
// fallback's name, or opened it up: it is left exactly as it is, and the copy
// goes to a fresh folder of this run's own (mkdtemp), which goes with it.
TEST_F(RuntimeDirectoryTest, FallbackThatIsNotPrivateIsReplacedByAFolderOfOurOwn) {
  TEnvSetting env("XDG_RUNTIME_DIR", nullptr);
  std::string elsewhere = FScratch / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const struct {
    const char* what;
    bool rootOnly;
    void (*plant)(const std::string& fallback, const std::string& elsewhere);
  } cases[] = {
      {"symbolic link", false,
       [](const std::string& f, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), f.c_str()), 0); }},
      {"plain file", false, [](const std::string& f, const std::string&) { test::WriteText(f, "x"); }},
      {"writable by everyone", false,
       [](const std::string& f, const std::string&) {
         ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
         ASSERT_EQ(chmod(f.c_str(), 0777), 0);
       }},
      {"another user's", true,
       [](const std::string& f, const std::string&) {
         ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
         ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    if (c.rootOnly && geteuid() != 0) continue;
    c.plant(Fallback(), elsewhere);
    mode_t planted = Mode(Fallback());
    TRuntimeDirectory dir = RuntimeDirectory();
    EXPECT_EQ(dir.Error, 0) << c.what;
    EXPECT_TRUE(dir.OwnFolder) << c.what;
    EXPECT_EQ(dir.Path.rfind(Fallback() + "-", 0), 0u) << c.what << ": " << dir.Path;
    EXPECT_EQ(dir.Path.size(), Fallback().size() + 7) << dir.Path;  // "-" and six characters
    EXPECT_EQ(Mode(dir.Path), 0700u) << c.what;
    std::filesystem::remove(dir.Path);

    TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
    temp.Write("[Setup]\r\n");
    const std::string folder = std::filesystem::path(temp.Path()).parent_path().string();
    EXPECT_EQ(folder.rfind(Fallback() + "-", 0), 0u) << c.what << ": " << temp.Path();
    EXPECT_EQ(test::ReadText(temp.Path()), "[Setup]\r\n");
    temp.Delete();
    EXPECT_FALSE(test::Exists(temp.Path())) << c.what;
    EXPECT_FALSE(test::Exists(folder)) << c.what;
    EXPECT_EQ(Mode(Fallback()), planted) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
    std::filesystem::remove(Fallback());
  }
}

// A temporary directory where nothing can be made leaves no place at all:
// the copy fails with the reason the usual place gave.
TEST_F(RuntimeDirectoryTest, NoPlaceAtAllIsReportedAtTheCopy) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  TEnvSetting env("XDG_RUNTIME_DIR", nullptr);
  ASSERT_EQ(chmod(FScratch.path().c_str(), 0500), 0);
  TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
  try {
    temp.Write("[Setup]\r\n");
    ADD_FAILURE() << "written to " << temp.Path();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.what(), "Cannot create file \"" + Fallback() + "/SETUP1-XXXXXX.TMP\". Permission denied");
  }
  ASSERT_EQ(chmod(FScratch.path().c_str(), 0700), 0);
}

// A signal that ends the installer takes the copy with it, and the folder of
// our own it lies in; the process still ends by that signal. One that the
// process was started ignoring stays ignored.
TEST_F(RuntimeDirectoryTest, EndingSignalsRemoveTheCopy) {
  TEnvSetting env("XDG_RUNTIME_DIR", nullptr);
  for (bool ownFolder : {false, true}) {
    if (ownFolder && geteuid() == 0) {
      ASSERT_EQ(mkdir(Fallback().c_str(), 0700), 0);
      ASSERT_EQ(chown(Fallback().c_str(), 65534, 65534), 0);
    } else if (ownFolder) {
      test::WriteText(Fallback(), "taken");
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (ownFolder ? ", own folder" : ""));
      int pipeEnds[2];
      ASSERT_EQ(pipe(pipeEnds), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(pipeEnds[0]);
        TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
        temp.Write("[Setup]\r\n");
        const std::string& path = temp.Path();
        if (write(pipeEnds[1], path.c_str(), path.size()) < 0) _exit(3);
        close(pipeEnds[1]);
        raise(signal);
        _exit(4);  // not reached: the signal ends the process
      }
      close(pipeEnds[1]);
      char buffer[4096];
      ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
      close(pipeEnds[0]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_GT(n, 0);
      const std::string copy(buffer, static_cast<std::size_t>(n));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_FALSE(test::Exists(copy)) << copy;
      const std::string folder = std::filesystem::path(copy).parent_path().string();
      EXPECT_EQ(test::Exists(folder), !ownFolder) << folder;
    }
    std::filesystem::remove(Fallback());
  }

  // Started with SIGHUP ignored (nohup): the copy is written, and a SIGHUP
  // changes nothing.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
    temp.Write("[Setup]\r\n");
    raise(SIGHUP);
    const bool kept = test::Exists(temp.Path());
    temp.Delete();
    _exit(kept ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Each copy gets a name of its own in the runtime directory, made when it is
// first written and gone once it is deleted.
TEST_F(RuntimeDirectoryTest, EachCopyHasANameOfItsOwn) {
  TEnvSetting env("XDG_RUNTIME_DIR", nullptr);
  TTempConfigFile first = TTempConfigFile::ForCurrentUser(), second = TTempConfigFile::ForCurrentUser();
  EXPECT_EQ(first.Path(), "");
  first.Write("[Setup]\r\nApp=A");
  second.Write("[Setup]\r\nApp=B");
  EXPECT_NE(first.Path(), second.Path());
  for (const auto& copy : {first, second}) {
    EXPECT_EQ(copy.Path().rfind(Fallback() + "/SETUP1-", 0), 0u) << copy.Path();
    EXPECT_EQ(copy.Path().size(), Fallback().size() + std::string("/SETUP1-XXXXXX.TMP").size());
    EXPECT_EQ(Mode(copy.Path()), 0600u);
  }
  EXPECT_EQ(test::ReadText(first.Path()), "[Setup]\r\nApp=A");
  first.Delete();
  second.Delete();
  EXPECT_FALSE(test::Exists(first.Path()));
  EXPECT_FALSE(test::Exists(second.Path()));
}

}  // namespace
}  // namespace arv::setup
