#include "config/runtime_directory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "config/temp_config_file.h"
#include "base/errors.h"
#include "temp_dir.h"

namespace arv::setup {
namespace {

// Sets an environment variable for the life of the object.
class TEnvSetting {
 public:
  TEnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~TEnvSetting() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
  std::string Fallback() const { return scratch_ / ("runtime-" + UserName()); }
  test::TTempDir scratch_;
  TEnvSetting tmpdir_{"TMPDIR", scratch_.path().c_str()};
};

TEST_F(RuntimeDirectoryTest, XdgRuntimeDirOfThisUserIsUsedAndMadePrivate) {
  std::string xdg = scratch_ / "xdg";
  ASSERT_EQ(mkdir(xdg.c_str(), 0755), 0);
  TEnvSetting env("XDG_RUNTIME_DIR", xdg.c_str());
  TRuntimeDirectory dir = RuntimeDirectory();
  EXPECT_EQ(dir.path, xdg);
  EXPECT_EQ(dir.error, 0);
  EXPECT_EQ(Mode(xdg), 0700u);
  EXPECT_EQ(TTempConfigFile::ForCurrentUser().Path(), xdg + "/SETUP1.TMP");
}

TEST_F(RuntimeDirectoryTest, FallbackIsMadeWhenXdgRuntimeDirIsUnusable) {
  std::string file = scratch_ / "not-a-directory";
  test::WriteText(file, "");
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "/nonexistent/xdg", file.c_str()}) {
    TEnvSetting env("XDG_RUNTIME_DIR", xdg);
    TRuntimeDirectory dir = RuntimeDirectory();
    EXPECT_EQ(dir.path, Fallback()) << (xdg ? xdg : "unset");
    EXPECT_EQ(dir.error, 0);
    EXPECT_EQ(Mode(Fallback()), 0700u);
  }
}

// In a shared temporary directory someone else may have planted the fallback's name.
TEST_F(RuntimeDirectoryTest, PlantedFallbackIsRefused) {
  TEnvSetting env("XDG_RUNTIME_DIR", nullptr);
  std::string elsewhere = scratch_ / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const struct {
    const char* what;
    int error;
    void (*plant)(const std::string& fallback, const std::string& elsewhere);
  } cases[] = {
      {"symbolic link", ELOOP,
       [](const std::string& f, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), f.c_str()), 0); }},
      {"plain file", ENOTDIR, [](const std::string& f, const std::string&) { test::WriteText(f, "x"); }},
  };
  for (const auto& c : cases) {
    c.plant(Fallback(), elsewhere);
    EXPECT_EQ(RuntimeDirectory().error, c.error) << c.what;
    TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
    EXPECT_THROW(temp.Write("[Setup]\r\n"), EFCreateError) << c.what;
    temp.Delete();
    EXPECT_TRUE(test::Exists(Fallback())) << c.what;
    EXPECT_FALSE(test::Exists(elsewhere + "/SETUP1.TMP")) << c.what;
    unlink(Fallback().c_str());
  }
}

TEST_F(RuntimeDirectoryTest, TempCopyGoesIntoTheRuntimeDirectory) {
  TEnvSetting env("XDG_RUNTIME_DIR", nullptr);
  TTempConfigFile temp = TTempConfigFile::ForCurrentUser();
  EXPECT_EQ(temp.Path(), Fallback() + "/SETUP1.TMP");
  temp.Write("[Setup]\r\nApp=A");
  EXPECT_EQ(test::ReadText(temp.Path()), "[Setup]\r\nApp=A");
  temp.Delete();
  EXPECT_FALSE(test::Exists(temp.Path()));
}

}  // namespace
}  // namespace arv::setup
