// The single file's trailer, read by the runner, and the folder it unpacks into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "private_dir.h"
#include "run_file.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

using runfile::TLayout;

// A file of size bytes of body followed by a trailer for layout whose digest
// is right, so that the offsets are believed and their bounds are what is tested.
void WriteRunFile(const std::string& path, std::size_t body, const TLayout& layout) {
  std::vector<unsigned char> bytes(body, 'r');
  auto offsets = runfile::EncodeOffsets(layout);
  bytes.insert(bytes.end(), offsets.begin(), offsets.end());
  runfile::TDigest digest;
  digest.Update(bytes.data(), bytes.size());
  auto d = digest.Final();
  bytes.insert(bytes.end(), d.begin(), d.end());
  bytes.insert(bytes.end(), std::begin(runfile::kMagic), std::end(runfile::kMagic));
  WriteFile(path, bytes);
}

TEST(RunFileTest, SectionsMustLieBeforeTheTrailer) {
  constexpr std::int64_t kBody = 1000, kMax = INT64_MAX;
  struct Case {
    const char* what;
    TLayout layout;
    bool accepted;
  } cases[] = {
      {"both sections end where the trailer starts", {100, 400, 500, 500}, true},
      {"empty sections at the end", {kBody, 0, kBody, 0}, true},
      {"the folder one byte too long", {100, 901, 0, 0}, false},
      {"the folder starting past the end", {kBody + 1, 0, 0, 0}, false},
      {"a negative folder offset", {-1, 10, 0, 0}, false},
      {"a negative product length", {0, 0, 0, -1}, false},
      // Offset and length whose sum wraps round to a small number.
      {"the folder's sum past 2^63", {kMax, kMax, 0, 0}, false},
      {"the folder's length past the end from a small offset", {1, kMax, 0, 0}, false},
      {"the product's sum past 2^63", {0, 0, 500, kMax - 100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    WriteRunFile(tmp / "x.run", kBody, c.layout);
    if (c.accepted) {
      runfile::TRunFile run = runfile::ReadRunFile(tmp / "x.run");
      EXPECT_TRUE(run.Intact());
      EXPECT_EQ(run.Layout.FolderLength, c.layout.FolderLength);
    } else {
      EXPECT_THROW(runfile::ReadRunFile(tmp / "x.run"), std::runtime_error);
    }
  }
}

TEST(RunFileTest, ADamagedFileIsToldAndItsOffsetsNotBelieved) {
  TTempDir tmp;
  WriteRunFile(tmp / "x.run", 1000, {LLONG_MAX, LLONG_MAX, 0, 0});
  auto bytes = ReadFile(tmp / "x.run");
  bytes[10] ^= 1;
  WriteFile(tmp / "x.run", bytes);
  EXPECT_FALSE(runfile::ReadRunFile(tmp / "x.run").Intact());
  WriteFile(tmp / "short.run", {'A', 'R', 'V'});
  EXPECT_THROW(runfile::ReadRunFile(tmp / "short.run"), std::runtime_error);
}

// Sets an environment variable for a scope, and puts back what was there.
class TEnv {
 public:
  TEnv(const char* name, const std::optional<std::string>& value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~TEnv() {
    if (FOld) ::setenv(FName, FOld->c_str(), 1);
    else ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Whoever may rename the unpack folder away may put a setup of their own in
// its place, which then runs with our rights: such a base is passed over.
TEST(PrivateDirTest, ABaseOthersCanChangeIsPassedOver) {
  TTempDir tmp;
  MakeDirectory(tmp / "shared");
  ::chmod((tmp / "shared").c_str(), 0777);  // writable by all, no sticky bit
  MakeDirectory(tmp / "sticky");
  ::chmod((tmp / "sticky").c_str(), 01777);
  MakeDirectory(tmp / "mine");
  ::chmod((tmp / "mine").c_str(), 0700);
  MakeDirectory(tmp / "foreign");
  ::chmod((tmp / "foreign").c_str(), 0700);
  bool root = ::geteuid() == 0;
  // Owned by someone else: only root can give a folder away.
  if (root) {
    ASSERT_EQ(::chown((tmp / "foreign").c_str(), 65534, 65534), 0);
  }
  MakeDirectory(tmp / "shared/below");
  ::chmod((tmp / "shared/below").c_str(), 0700);  // private, but its parent is not
  struct Case {
    std::string base;
    bool used;
  } cases[] = {
      {tmp / "mine", true},
      {tmp / "sticky", true},
      {tmp / "shared", false},
      {tmp / "shared/below", false},
      {tmp / "foreign", !root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    TEnv xdg("XDG_RUNTIME_DIR", c.base);
    TEnv tmpdir("TMPDIR", std::nullopt);
    runner::TPrivateDir dir("arv-test-");
    EXPECT_EQ(ParentOf(dir.path()) == c.base, c.used) << dir.path();
    struct stat st;
    ASSERT_EQ(::lstat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
}

TEST(PrivateDirTest, TheFolderGoesWithEverythingInIt) {
  std::string path;
  {
    runner::TPrivateDir dir("arv-test-");
    path = dir.path();
    MakeDirectory(path + "/lib");
    WriteText(path + "/lib/x", "x");
  }
  EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace arv::test
