// Archives written by pack/ and read back by the restore component.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "archive_parser.h"
#include "base/platform.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "restore/backup.h"
#include "temp_dir.h"
#include "test_data.h"

namespace arv::pack::test {
namespace {

namespace fs = std::filesystem;

// Packs a small tree, restores the archive, and compares contents and modification times with the
// sources. A TCase picks the compression level, the volume limit and whether folders are recreated
// on restore. The test collects the items, writes the volumes, answers the restorer's requests for
// further disks, then works out from StoredName where a file should have landed.
struct TCase {
  const char* label;
  TCompressionLevel level;
  std::int64_t maxSize;
  bool fullPath;
};

class RoundTrip : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override { fs::create_directories(FRoot / "out"); }

  // A file with an even-second modification time, which a stamp holds exactly.
  void Make(const std::string& relative, const TBytes& bytes, std::time_t mtime) {
    fs::path path = FRoot / "src" / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Must follow the write: the temporary stream above has closed by now, and a later write would
    // replace the time.
    arv::test::SetModifiedTime(path.string(), mtime);
  }

  arv::test::TTempDir FTmp;
  // Built from FTmp, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path FRoot{FTmp.path()};
};

TEST_P(RoundTrip, RestoresEveryByteAndStamp) {
  const TCase& c = GetParam();
  const std::time_t base = 1'100'000'000;  // 2004
  Make("demo/readme.txt", TextBytes(20480), base);
  Make("demo/empty.dat", {}, base + 2);
  Make("demo/docs/noise.bin", RandomBytes(40000), base + 3600);
  Make("demo/docs/deep/mixed.bin", Join(TextBytes(17000), RandomBytes(17000)), base + 86400 * 30);
  Make("demo/one.txt", {'1'}, base + 86400 * 365);

  auto items = CollectItems({(FRoot / "src/demo").string()}, {});
  ASSERT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.Kind == TItemKind::File; }), 5);
  std::string first = (FRoot / "setup.arv").string();
  auto volumes = Pack(first, items, TPackOptions{.Title = "Round trip", .Level = c.level, .MaxSize = c.maxSize,
                                                  .SaveFileID = true});

  TBackupFile backup;
  backup.SetRestoreFullPath(c.fullPath);
  int asked = 0;
  backup.OnNeedDisk = [&](TObject*, std::uint16_t disk, bool& Continue) {
    // Disk numbers start at 2, as the first volume is passed to Restore: the first call sees asked
    // at 0 and expects 2. A single volume causes no calls, and asked + 1 still equals the volume
    // count.
    EXPECT_EQ(disk, asked + 2);
    ++asked;
    Continue = true;
  };
  ASSERT_TRUE(backup.Restore(first, (FRoot / "out").string())) << backup.ErrorDetail();
  EXPECT_EQ(asked + 1, static_cast<int>(volumes.size()));

  for (const auto& item : items) {
    if (item.Kind != TItemKind::File) continue;
    // Drops "C:\", so C:\demo\docs\noise.bin becomes demo\docs\noise.bin and, without full paths,
    // noise.bin. The five base names differ, so a flat restore overwrites nothing.
    std::string below = item.StoredName.substr(3);
    if (!c.fullPath) below = below.substr(below.rfind('\\') + 1);
    std::replace(below.begin(), below.end(), '\\', '/');
    fs::path restored = FRoot / "out" / below;
    SCOPED_TRACE(restored.string());
    EXPECT_EQ(ReadFileBytes(restored.string()), ReadFileBytes(item.SourcePath));
    auto got = platform::EntryStatus(restored.string()), want = platform::EntryStatus(item.SourcePath);
    ASSERT_TRUE(got && want);
    EXPECT_EQ(got->ModifiedTime, want->ModifiedTime);
  }
  EXPECT_FALSE(fs::exists(FRoot / "out/FILE:LIST"));
}

// The files hold 94481 bytes, so storing them at 7000 bytes a volume takes at least 14 volumes.
INSTANTIATE_TEST_SUITE_P(Archives, RoundTrip,
                         testing::Values(TCase{"one_volume", TCompressionLevel::clDefault, 0, true},
                                         TCase{"stored_volumes", TCompressionLevel::clNone, 7000, true},
                                         TCase{"small_volumes", TCompressionLevel::clMax, 1500, false},
                                         TCase{"fast_volumes", TCompressionLevel::clFastest, 16436, false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace arv::pack::test
