// The installer's presenter through a view that records what it is asked:
// how each way out of the installer ends it, what the user sees when the
// archive's header cannot be read, the checks before an install, and the
// configuration copy's place. No toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "fake_host.h"
#include "installer/core/ArchiveSource.h"
#include "installer/core/Program.h"
#include "installer/core/SetupPresenter.h"
#include "pack/archive_writer.h"
#include "pack/config_writer.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "env_setting.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#endif

namespace arv {
namespace {

constexpr std::int32_t kStamp = 0x2EAE53C0;  // 14 May 2003, 10:30:00

// Every call the presenter makes, in order, as one line each; boxes answer OK.
class TRecordingView : public TSetupView {
 public:
  TSetupPresenter* presenter = nullptr;
  std::vector<std::string> calls;
  std::string directory;
  bool mainVisible = true, progressVisible = false;
  test::TFakeHost host;

  void SetMainCaption(const std::string& text) override { calls.push_back("caption " + text); }
  void SetIntro(const std::string& text) override { calls.push_back("intro " + text); }
  std::string Directory() override { return directory; }
  void SetDirectory(const std::string& text) override {
    directory = text;
    calls.push_back("directory " + text);
  }
  bool SelectDirectory(std::string&) override { return false; }
  void HideMain() override {
    mainVisible = false;
    calls.push_back("hide main");
  }
  void CloseMain() override {
    mainVisible = false;
    calls.push_back("close main");
    presenter->FormClose();  // as each front end's close handler does
  }
  void SetBackgroundTitle(const std::string&) override {}
  void LoadBackgroundPicture(const std::string&) override {}
  void HideBackgroundTitle() override {}
  void ShowBackground() override {}
  void SetProgressCaption(const std::string&) override {}
  void StartProgress() override {
    progressVisible = true;
    calls.push_back("start progress");
  }
  void SetProgress(int) override {}
  void SetProgressFile(const std::string&) override {}
  void CloseProgress() override {
    progressVisible = false;
    calls.push_back("close progress");
  }
  TMsgResult MessageDialog(const std::string& text, const std::string&, TMsgIcon, TMsgButtons) override {
    calls.push_back("box " + text);
    return TMsgResult::Ok;
  }
  void ShowFailure(const std::string& message) override {
    // What the user sees while the failure display waits.
    calls.push_back("failure " + message + (progressVisible ? " (progress shown)" : " (no progress window)"));
  }
  THost& RestoreHost() override { return host; }

  bool Called(const std::string& line) const { return std::find(calls.begin(), calls.end(), line) != calls.end(); }
};

class SetupPresenterTest : public ::testing::Test {
 protected:
  SetupPresenterTest() {
    SetExecutableDirectory(FDir.path());
    SetProgramTitle("Setup");
    ResetEndRequest();
    SetEndAction([this](int code) { FEndCodes.push_back(code); });
  }
  ~SetupPresenterTest() override {
    SetEndAction(nullptr);
    ResetEndRequest();
  }

  // A presenter over FView with its configuration copy in the test's folder.
  TSetupPresenter& Presenter() {
    if (!FPresenter) {
      FPresenter = std::make_unique<TSetupPresenter>(FView);
      FPresenter->TempFile = setup::TTempConfigFile(FDir / "SETUP1.TMP");
      FView.presenter = FPresenter.get();
    }
    return *FPresenter;
  }
  void Config(const std::string& ini) { pack::WriteConfigFile(FDir / "SETUPMN.ARV", ini); }
  void WriteArchive() {
    pack::TPackOptions o;
    o.Level = TCompressionLevel::clNone;
    pack::TArchiveWriter w(FDir / "setup.arv", o);
    w.Add("C:\\APP\\ONE.TXT", kStamp, std::vector<unsigned char>(20000, '1'));
    w.Add("C:\\APP\\TWO.TXT", kStamp, std::vector<unsigned char>(300, '2'));
    w.Finish();
  }
  // Shows the main window and presses "&Full Install" with target in the box.
  void Install(const std::string& target) {
    Config("[Setup]\r\nApp=A\r\nTitle=T\r\n");
    Presenter().FormShow();
    FView.directory = target;
    Presenter().Button1Click();
  }
  // A new run of the installer from the folder exeDir.
  TSetupPresenter& Restart(const std::string& exeDir) {
    SetExecutableDirectory(exeDir);
    FPresenter.reset();
    FView = {};
    FEndCodes.clear();
    ResetEndRequest();
    return Presenter();
  }
  // The single status the installer ended with.
  int EndCode() const {
    EXPECT_EQ(FEndCodes.size(), 1u);
    return FEndCodes.empty() ? -1 : FEndCodes.back();
  }

  test::TTempDir FDir;
  TRecordingView FView;
  std::unique_ptr<TSetupPresenter> FPresenter;
  std::vector<int> FEndCodes;
};

// 0: everything installed; 1: an install ran and did not complete; 2: left
// before any install ran. Every way out says which.
TEST_F(SetupPresenterTest, ExitStatusSaysWhatWasInstalled) {
  struct TCase {
    const char* how;
    int status;
  };
  for (const TCase& c : {TCase{"exit install", 2}, TCase{"close box", 2}, TCase{"complete", 0},
                         TCase{"cancelled", 1}, TCase{"missing archive", 1}, TCase{"unreadable header", 1},
                         TCase{"no room, then exit", 2}}) {
    SCOPED_TRACE(c.how);
    test::TTempDir fresh;
    auto& p = Restart(fresh.path());
    const std::string how = c.how;
    if (how == "complete" || how == "cancelled" || how == "no room, then exit") {
      pack::TPackOptions o;
      o.Level = TCompressionLevel::clNone;
      pack::TArchiveWriter w(fresh / "setup.arv", o);
      w.Add("C:\\ONE.TXT", kStamp, std::vector<unsigned char>(40000, '1'));
      w.Finish();
    }
    if (how == "unreadable header") test::WriteFile(fresh / "setup.arv", {'E', 'C'});
    if (how == "cancelled") p.BackupFile1.OnProgress = [](TObject*, std::string, TPercentage, bool& go) { go = false; };
    if (how == "no room, then exit")
      p.SpaceProbe = [](const std::string&) { return std::optional<platform::TDiskSpace>({100, 4096, false}); };
    pack::WriteConfigFile(fresh / "SETUPMN.ARV", "[Setup]\r\nApp=A\r\n");
    p.FormShow();
    FView.directory = fresh / "target";
    if (how == "exit install") {
      p.Button2Click();
    } else if (how == "close box") {
      FView.CloseMain();
    } else {
      p.Button1Click();
      if (how == "no room, then exit") {
        EXPECT_TRUE(FEndCodes.empty()) << "the main window stays";
        p.Button2Click();
      }
    }
    EXPECT_EQ(EndCode(), c.status);
  }
}

// A header that cannot be read fails at the install's first read: the
// progress window has come up by then and stays on screen, at 0% and "*",
// while the failure display waits; then the installer ends.
TEST_F(SetupPresenterTest, UnreadableHeaderLeavesTheProgressWindowShowing) {
  test::TArchiveBytes negativeTitle;
  negativeTitle.Int32(-5).Text("Demo").Int32(10).Int32(0);
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {{"two bytes", {'E', 'C'}}, {"negative title length", negativeTitle.bytes()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir fresh;
    Restart(fresh.path());
    test::WriteFile(fresh / "setup.arv", c.bytes);
    pack::WriteConfigFile(fresh / "SETUPMN.ARV", "[Setup]\r\n");
    Presenter().FormShow();
    FView.directory = fresh / "target";
    FView.calls.clear();
    Presenter().Button1Click();
    ASSERT_EQ(FView.calls.size(), 5u);
    EXPECT_EQ(FView.calls[0], "hide main");
    EXPECT_EQ(FView.calls[1], "start progress");
    EXPECT_EQ(FView.calls[2].rfind("failure ", 0), 0u);
    EXPECT_NE(FView.calls[2].find("(progress shown)"), std::string::npos) << FView.calls[2];
    EXPECT_EQ(FView.calls[3], "close progress");
    EXPECT_EQ(FView.calls[4], "close main");
    EXPECT_EQ(EndCode(), kExitIncomplete);
    EXPECT_FALSE(test::Exists(fresh / "target"));
  }
}

// Before anything is written: a read-only filesystem is named as such, room
// or no room, a full one gives both figures; either way the main window stays
// for another directory and nothing ends.
TEST_F(SetupPresenterTest, TargetThatCannotTakeTheInstallIsRefusedBeforeItStarts) {
  WriteArchive();
  const std::string target = FDir / "target";
  const std::string readOnly = "The directory \"" + target +
                               "\" is on a read-only filesystem: nothing can be installed there. Choose another "
                               "directory.";
  const struct {
    const char* what;
    platform::TDiskSpace space;
    std::string box;  // the start of the box's text
  } cases[] = {
      {"read-only, full", {0, 4096, true}, readOnly},
      {"read-only with room", {std::int64_t(1) << 40, 4096, true}, readOnly},
      {"full", {4096, 4096, false}, "Not enough free space for the installation in \"" + target + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FPresenter.reset();
    FView.calls.clear();
    FView.mainVisible = true;
    std::string askedAbout;
    Presenter().SpaceProbe = [&](const std::string& at) {
      askedAbout = at;
      return std::optional<platform::TDiskSpace>(c.space);
    };
    Install(target);
#ifndef _WIN32  // the nearest folder that exists; on Windows the search stops at the first "\"
    EXPECT_EQ(askedAbout, FDir.path());
#endif
    ASSERT_FALSE(FView.calls.empty());
    EXPECT_EQ(FView.calls.back().rfind("box " + c.box, 0), 0u) << FView.calls.back();
    EXPECT_TRUE(FView.mainVisible);
    EXPECT_FALSE(FView.Called("start progress"));
    EXPECT_FALSE(test::Exists(target));
    EXPECT_TRUE(FEndCodes.empty());
  }
}

TEST_F(SetupPresenterTest, WritableFilesystemWithRoomInstalls) {
  WriteArchive();
  Presenter().SpaceProbe = [](const std::string&) {
    return std::optional<platform::TDiskSpace>({std::int64_t(1) << 30, 4096, false});
  };
  Install(FDir / "target");
  EXPECT_TRUE(FView.Called("box Setup Completed!"));
  EXPECT_EQ(test::ReadFile(FDir / "target/TWO.TXT"), std::vector<unsigned char>(300, '2'));
  EXPECT_EQ(EndCode(), kExitInstalled);
}

// The manifest is read while the main window waits; the click takes what the
// archive holds by then. An archive put in place, replaced or taken away in
// between is read again, not taken from the early read.
TEST_F(SetupPresenterTest, ManifestReadEarlyIsTheArchiveAsItStandsAtTheClick) {
  const std::string archive = FDir / "setup.arv";
  // An archive of one file named name, with its manifest, put at archive whole.
  auto pack = [&](const std::string& name) {
    test::TTempDir src;
    test::WriteFile(src / name, std::vector<unsigned char>(name.size() * 100, 'x'));
    pack::TPackOptions options;
    options.SaveFileID = true;
    pack::Pack(FDir / "next.arv", pack::CollectFolderContents(src.path(), {}), options);
    std::remove(archive.c_str());  // Windows renames onto no file that exists
    ASSERT_EQ(std::rename((FDir / "next.arv").c_str(), archive.c_str()), 0);
  };
  auto firstPath = [](const std::optional<TArchiveManifest>& m) {
    return m && m->Items && !m->Items->empty() ? std::string((*m->Items)[0].Path) : std::string("(none)");
  };
  const struct {
    const char* what;
    const char* before;  // the file packed before the early read, or nothing
    const char* after;   // packed between the read and the click; "-" removes the archive
    const char* taken;   // the first path of the manifest the click takes
  } cases[] = {
      {"unchanged", "old.txt", nullptr, "old.txt"},
      {"replaced", "old.txt", "newer.txt", "newer.txt"},
      {"put in place", nullptr, "newer.txt", "newer.txt"},
      {"taken away", "old.txt", "-", "(none)"},
      {"never there", nullptr, nullptr, "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(archive.c_str());
    if (c.before) pack(c.before);
    TManifestAhead ahead(archive);
    ahead.Wait();
    if (c.after && std::string(c.after) == "-") std::remove(archive.c_str());
    else if (c.after) pack(c.after);
    EXPECT_EQ(firstPath(ahead.Take()), c.taken);
  }
  // A header that cannot be read fails at the click, as a read then fails.
  test::WriteFile(archive, {'E', 'C'});
  TManifestAhead damaged(archive);
  EXPECT_THROW(damaged.Take(), EArchiveError);
}

#ifndef _WIN32
using test::TEnvSetting;

// The same through the system's own answer, on a filesystem mounted
// read-only that reports room to spare.
TEST_F(SetupPresenterTest, ReadOnlyMountIsNamedAsSuch) {
  const std::string mountPoint = FDir / "ro";
  test::MakeDirectory(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a filesystem here: " << std::strerror(errno);
  WriteArchive();
  Install(mountPoint + "/product");
  const std::vector<std::string> calls = FView.calls;
  umount(mountPoint.c_str());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "box The directory \"" + mountPoint +
                              "/product\" is on a read-only filesystem: nothing can be installed there. Choose "
                              "another directory.");
  EXPECT_TRUE(FView.mainVisible);
  EXPECT_TRUE(FEndCodes.empty());
}

// Someone else made the runtime directory's usual name first in the shared
// temporary folder: the installer still reads its configuration, through a
// fresh folder of its own that goes with the copy, and leaves theirs alone.
TEST_F(SetupPresenterTest, ForeignRuntimeDirectoryDoesNotCostTheConfiguration) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder that belongs to another user";
  test::TTempDir tmp;
  TEnvSetting tmpdir("TMPDIR", tmp.path().c_str());
  TEnvSetting xdg("XDG_RUNTIME_DIR", nullptr);
  const std::string planted = tmp / "runtime-root";
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);

  TSetupPresenter presenter(FView);  // with the copy where a real run puts it
  FView.presenter = &presenter;
  Config("[Setup]\r\nApp=A\r\nDir=/opt/product\r\nTitle=T\r\n");
  presenter.FormShow();
  EXPECT_EQ(FView.directory, "/opt/product");
  const std::string copy = presenter.TempFile.Path();
  const std::string folder = std::filesystem::path(copy).parent_path().string();
  EXPECT_EQ(folder.rfind(tmp / "runtime-root-", 0), 0u) << copy;
  struct stat st{};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(planted));

  presenter.Button2Click();
  EXPECT_FALSE(test::Exists(copy));
  EXPECT_FALSE(test::Exists(folder));
  EXPECT_TRUE(test::Exists(planted));
  EXPECT_EQ(EndCode(), kExitNothingStarted);
}
#endif

}  // namespace
}  // namespace arv
