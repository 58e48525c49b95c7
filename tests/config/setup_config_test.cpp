#include "config/setup_config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "config/decompression_stream.h"
#include "config/unpack_stream.h"
#include "pack/config_writer.h"
#include "base/errors.h"
#include "base/platform.h"
#include "temp_dir.h"

namespace arv::setup {
namespace {

using TBytes = std::vector<unsigned char>;

// The system's own words for a missing file and a missing folder (Windows
// words them by the language of the installation, so they are asked for).
#ifdef _WIN32
const std::string kNoSuchFile = platform::ErrorMessage(2);    // ERROR_FILE_NOT_FOUND
const std::string kNoSuchFolder = platform::ErrorMessage(3);  // ERROR_PATH_NOT_FOUND
#else
const std::string kNoSuchFile = "No such file or directory";
const std::string kNoSuchFolder = kNoSuchFile;
#endif

// An installer folder with its configuration file, and a runtime directory for the copy.
class SetupConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeDirectory(RuntimeDir()); }
  std::string RuntimeDir() const { return FDir / "runtime"; }
  std::string ConfigPath() const { return FDir / "SETUPMN.ARV"; }
  std::string TempPath() const { return FDir / "runtime/SETUP1.TMP"; }
  TTempConfigFile Temp() const { return TTempConfigFile(TempPath()); }

  void WriteConfig(const std::string& ini) { test::WriteFile(ConfigPath(), pack::MakeConfigFile(ini)); }
  void WriteConfigBytes(const TBytes& bytes) { test::WriteFile(ConfigPath(), bytes); }
  TSetupValues Load() {
    TTempConfigFile temp = Temp();
    return LoadSetupValues(ConfigPath(), FMemo, temp);
  }
  std::string TempText() const { return test::ReadText(TempPath()); }

  // The message of the failure Load raises, or "" when it raises none.
  std::string LoadFailure(TTempConfigFile temp) {
    try {
      LoadSetupValues(ConfigPath(), FMemo, temp);
    } catch (const EBackupError& e) {
      return e.what();
    }
    return "";
  }

  test::TTempDir FDir;
  TLineBuffer FMemo;
};

TEST_F(SetupConfigTest, ReadsTheFourKeys) {
  WriteConfig("[Setup]\r\nApp=Example Tool 2.0\r\nDir=C:\\Example Tool\r\nTitle=Example Tool Setup\r\nBk=Grad\r\n");
  TSetupValues v = Load();
  EXPECT_EQ(v.App, "Example Tool 2.0");
  EXPECT_EQ(v.Dir, "C:\\Example Tool");
  EXPECT_EQ(v.Title, "Example Tool Setup");
  EXPECT_EQ(v.Bk, "Grad");
}

TEST_F(SetupConfigTest, EmptyConfigurationGivesEmptyCopyAndValues) {
  WriteConfigBytes({});
  TSetupValues v = Load();
  EXPECT_TRUE(test::Exists(TempPath()));
  EXPECT_EQ(TempText(), "");
  EXPECT_EQ(v.App + v.Dir + v.Title + v.Bk, "");
}

// The copy holds the whole text as the line buffer changed it, nothing added.
TEST_F(SetupConfigTest, CopyHoldsTheTextAsTheLineBufferChangedIt) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string ini, copy, app, dir;
  } cases[] = {
      {"LF line ends", "[Setup]\nApp=A\nDir=D\n", "[Setup]\r\nApp=A\r\nDir=D\r\n", "A", "D"},
      {"lone CR line ends", "[Setup]\rApp=A\rDir=D", "[Setup]\r\nApp=A\r\nDir=D", "A", "D"},
      {"NUL cuts the text", "[Setup]\r\nApp=A\0\r\nDir=D\r\n"s, "[Setup]\r\nApp=A", "A", ""},
      {"no final line break", "[Setup]\r\nApp=A\r\nDir=D", "[Setup]\r\nApp=A\r\nDir=D", "A", "D"},
      {"other keys copied too", "; note\r\n[Other]\r\nX=1\r\n[Setup]\r\nApp=A\r\n",
       "; note\r\n[Other]\r\nX=1\r\n[Setup]\r\nApp=A\r\n", "A", ""},
      {"keys of another section", "[Other]\r\nApp=A\r\nDir=D\r\n", "[Other]\r\nApp=A\r\nDir=D\r\n", "", ""},
  };
  for (const auto& c : cases) {
    WriteConfig(c.ini);
    TSetupValues v = Load();
    EXPECT_EQ(TempText(), c.copy) << c.what;
    EXPECT_EQ(v.App, c.app) << c.what;
    EXPECT_EQ(v.Dir, c.dir) << c.what;
  }
}

TEST_F(SetupConfigTest, ValuesAreReadAsWritten) {
  std::string title(3000, 't');
  title[2046] = 'X';
  WriteConfig("[SETUP]\r\nbk=grad\r\nTITLE=" + title + "\r\n");
  TSetupValues v = Load();
  EXPECT_EQ(v.Bk, "grad");
  EXPECT_EQ(v.Title, title.substr(0, 2047));
}

TEST_F(SetupConfigTest, DamagedConfigurationLeavesTheLineBuffersFirstText) {
  TBytes good = pack::MakeConfigFile("[Setup]\r\nApp=Example\r\n");
  TBytes bad_header = good, bad_check = good, bad_data = {0x78, 0x9c, 0x07, 0x00};
  bad_header[1] ^= 1;
  bad_check.back() ^= 0xff;
  for (const TBytes& bytes : {bad_header, bad_check, bad_data}) {
    FMemo = TLineBuffer();
    WriteConfigBytes(bytes);
    EXPECT_EQ(LoadFailure(Temp()), "Error");
    EXPECT_EQ(TempText(), "Memo1\r\n");
  }
  // Nothing of the damaged text reaches the line buffer, whatever it held.
  FMemo.SetText("Earlier\r\n");
  EXPECT_EQ(LoadFailure(Temp()), "Error");
  EXPECT_EQ(TempText(), "Earlier\r\n");
}

// A truncated stream is no failure; bytes behind the stream are ignored.
TEST_F(SetupConfigTest, TruncatedOrPaddedConfigurationLoads) {
  std::string ini = "[Setup]\r\nApp=Example\r\nDir=/opt/example\r\n";
  TBytes full = pack::MakeConfigFile(ini);
  WriteConfigBytes(TBytes(full.begin(), full.end() - 4));  // the check value is missing
  EXPECT_EQ(Load().Dir, "/opt/example");
  EXPECT_EQ(TempText(), ini);

  TBytes padded = full;
  padded.insert(padded.end(), {'\r', '\n', '[', 'S', 'e', 't', 'u', 'p', ']'});
  WriteConfigBytes(padded);
  EXPECT_EQ(Load().App, "Example");
  EXPECT_EQ(TempText(), ini);
}

// The configuration file and the copy are closed again on every way out.
TEST_F(SetupConfigTest, NoDescriptorIsLeftOpen) {
  int before = test::OpenDescriptorCount();
  WriteConfig("[Setup]\r\nApp=A\r\n");
  Load();
  WriteConfigBytes({0x78, 0x9c, 0x07, 0x00});
  LoadFailure(Temp());
  LoadFailure(TTempConfigFile(FDir / "missing/SETUP1.TMP"));
  EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST_F(SetupConfigTest, MissingConfigurationWritesNoCopy) {
  EXPECT_EQ(LoadFailure(Temp()), "Cannot open file \"" + ConfigPath() + "\". " + kNoSuchFile);
  EXPECT_FALSE(test::Exists(TempPath()));
}

#ifndef _WIN32  // FIFOs and permission bits are Linux's
// A configuration that is there but is no file to read: the open fails
// naming it, at once, and no copy is written.
TEST_F(SetupConfigTest, ConfigurationThatIsNoFile) {
  const struct {
    const char* what;
    std::string reason;
    bool rootReadsIt;
    void (*make)(const std::string& path);
  } cases[] = {
      {"directory", "Is a directory", false, [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
      {"FIFO with no writer", "Not a regular file", false,
       [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"no permission", "Permission denied", true,
       [](const std::string& p) {
         test::WriteFile(p, pack::MakeConfigFile("[Setup]\r\nApp=A\r\n"));
         ASSERT_EQ(chmod(p.c_str(), 0), 0);
       }},
  };
  for (const auto& c : cases) {
    if (c.rootReadsIt && geteuid() == 0) continue;
    c.make(ConfigPath());
    EXPECT_EQ(LoadFailure(Temp()), "Cannot open file \"" + ConfigPath() + "\". " + c.reason) << c.what;
    EXPECT_FALSE(test::Exists(TempPath())) << c.what;
    std::filesystem::remove(ConfigPath());
  }
}

#endif

// The text is inflated up to a bound far above any real configuration; a
// file that inflates past it fails as a damaged one does.
TEST_F(SetupConfigTest, ConfigurationTextHasABound) {
  const std::string head = "[Setup]\r\nApp=A\r\n;";
  for (std::size_t size : {kMaxConfigText, kMaxConfigText + 1}) {
    FMemo = TLineBuffer();
    WriteConfig(head + std::string(size - head.size(), 'x'));
    if (size == kMaxConfigText) {
      EXPECT_EQ(Load().App, "A");
      EXPECT_EQ(TempText().size(), size);
    } else {
      EXPECT_EQ(LoadFailure(Temp()), "Error");
      EXPECT_EQ(TempText(), "Memo1\r\n");
    }
  }
}

#ifndef _WIN32
// Whatever stands at the copy's path, nothing but a regular file is written
// or read, and a FIFO never makes the installer wait.
TEST_F(SetupConfigTest, CopyPathHoldingAFifo) {
  ASSERT_EQ(mkfifo(TempPath().c_str(), 0600), 0);
  WriteConfig("[Setup]\r\nApp=A\r\n");
  EXPECT_EQ(LoadFailure(Temp()), "Cannot create file \"" + TempPath() + "\". Not a regular file");
  EXPECT_EQ(ReadSetupValues(TempPath()).App, "");
}
#endif

TEST_F(SetupConfigTest, CopyThatCannotBeCreated) {
  TTempConfigFile nowhere(FDir / "missing/SETUP1.TMP");
  const std::string expected = "Cannot create file \"" + nowhere.Path() + "\". " + kNoSuchFolder;
  WriteConfig("[Setup]\r\nApp=A\r\n");
  EXPECT_EQ(LoadFailure(nowhere), expected);
  // It takes the place of a failed inflation.
  WriteConfigBytes({0x78, 0x9c, 0x07, 0x00});
  EXPECT_EQ(LoadFailure(nowhere), expected);
}

TEST_F(SetupConfigTest, RuntimeDirectoryThatCannotBeHadIsReportedAtTheCopy) {
  ARV_SKIP_ON_WINDOWS("the reason is an errno value");
  WriteConfig("[Setup]\r\nApp=A\r\n");
  TTempConfigFile unusable(TempPath(), EPERM);
  EXPECT_EQ(LoadFailure(unusable), "Cannot create file \"" + TempPath() + "\". Operation not permitted");
  EXPECT_FALSE(test::Exists(TempPath()));
}

TEST_F(SetupConfigTest, PlantedSymbolicLinkIsNotFollowed) {
  ARV_SKIP_ON_WINDOWS("no symbolic links to plant");
  const std::string victim = FDir / "victim";
  test::WriteText(victim, "precious");
  test::MakeSymlink(victim, TempPath());
  WriteConfig("[Setup]\r\nApp=A\r\n");
  EXPECT_EQ(LoadFailure(Temp()), "Cannot create file \"" + TempPath() + "\". Too many levels of symbolic links");
  EXPECT_EQ(test::ReadText(victim), "precious");
  Temp().Delete();  // removes the link, never what it points to
  EXPECT_FALSE(test::Exists(TempPath()));
  EXPECT_EQ(test::ReadText(victim), "precious");
}

TEST_F(SetupConfigTest, EarlierCopyIsOverwrittenThenDeleted) {
  test::WriteText(TempPath(), "[Setup]\r\nApp=Earlier run with a much longer text\r\n");
#ifndef _WIN32  // Windows keeps no permission bits; the folder's protection is the file's
  ASSERT_EQ(chmod(TempPath().c_str(), 0644), 0);
#endif
  WriteConfig("[Setup]\r\nApp=Now\r\n");
  EXPECT_EQ(Load().App, "Now");
  EXPECT_EQ(TempText(), "[Setup]\r\nApp=Now\r\n");
#ifndef _WIN32
  struct stat st{};
  ASSERT_EQ(stat(TempPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
  Temp().Delete();
  EXPECT_FALSE(test::Exists(TempPath()));
  Temp().Delete();  // nothing there: passes in silence
}

#ifndef _WIN32  // a permission mask and bits exist on Linux alone
TEST_F(SetupConfigTest, NewCopyIsPrivate) {
  WriteConfig("[Setup]\r\n");
  mode_t old = umask(0);
  Load();
  umask(old);
  struct stat st{};
  ASSERT_EQ(stat(TempPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}
#endif

}  // namespace
}  // namespace arv::setup
