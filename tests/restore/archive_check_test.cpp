// Reading an archive without restoring it, on archives a restore would stop at.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "archive_bytes.h"
#include "fake_host.h"
#include "restore/archive_check.h"
#include "restore/backup.h"
#include "base/errors.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

// A reader that goes round a volume chain reads for ever: these stop the
// test with a failure instead, long after any archive here has ended.
constexpr int kPiecesAtMost = 1000;
struct ERoundAndRound : std::runtime_error {
  ERoundAndRound() : std::runtime_error("read on long after the archive's end: round a volume chain?") {}
};
TEntryData Bounded() {
  return [pieces = 0](const TEntryInfo&, const unsigned char*, std::size_t) mutable {
    if (++pieces > kPiecesAtMost) throw ERoundAndRound();
  };
}

// A continuation volume whose marker names itself (or an earlier volume) sent
// the reader round the chain for ever: it asks nobody before opening a volume.
TEST(ArchiveReaderTest, VolumeChainThatReturnsToAVolumeIsRefused) {
  struct Case {
    const char* name;
    const char* firstMarker;
    const char* secondMarker;
  } cases[] = {
      {"second names itself", "002", "002"},
      {"second names the first", "002", "arv"},
      {"first names itself", "arv", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir tmp;
    TArchiveBytes v1, v2;
    v1.Header(2).Entry("C:\\F").Section({'a'}).Marker(c.firstMarker);
    WriteFile(tmp / "a.arv", v1.bytes());
    if (c.secondMarker) {
      v2.Section({'b'}).Marker(c.secondMarker);
      WriteFile(tmp / "a.002", v2.bytes());
    }
    try {
      CheckEntries(tmp / "a.arv", {}, Bounded());
      ADD_FAILURE() << "read to an end";
    } catch (const EArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("the volume chain returns to"), std::string::npos) << e.what();
    }
  }
}

// arv test must fail exactly where a restore fails (with full paths, the
// strictest placement), and pass where it passes: the same archives through
// both, the reader's verdict against the component's.
TEST(ArchiveReaderTest, ReaderFailsExactlyWhereARestoreFails) {
  Bytes text = Pattern(5000, 1);
  Bytes damaged = Deflate(text);
  damaged[damaged.size() - 2] ^= 0x55;
  auto header = [] { return TArchiveBytes().Header(10000); };
  struct Case {
    const char* name;
    std::vector<TArchiveBytes> volumes;
    bool fails;
    std::string readerSays;  // part of the reader's failure, or of its warning when it passes
  } cases[] = {
      {"a sound archive", {header().Entry("C:\\A").Section(text).Entry("C:\\B").Magic().Compressed(text).End().End()},
       false, ""},
      {"a name that climbs out", {header().Entry("C:\\..\\evil").Section(text).End()}, true, "evil"},
      {"damaged compressed data in a file", {header().Entry("C:\\A").Magic().CompressedStream(damaged).End().End()},
       true, "damaged compressed data in \"C:\\A\""},
      {"damaged compressed data in the file-ID list",
       {header().Entry("FILE:LIST").Magic().CompressedStream(damaged).End().Entry("C:\\B").Section(text).End()}, false,
       "damaged compressed data in \"FILE:LIST\""},
      {"an oversized block in a file", {header().Entry("C:\\A").Magic().Stored(Bytes(16385, 1)).End().End()}, true,
       "larger than any block may be"},
      {"a header cut short", {TArchiveBytes().Int32(4).Text("De")}, true, "Cannot read archive"},
      {"a payload cut short", {header().Entry("C:\\A").Magic().Stored(text).Int32(-9000).Raw(Bytes(100, 1))}, true,
       ""},
      {"a volume chain that returns", {header().Entry("C:\\A").Section(text).Marker("arv")}, true,
       "the volume chain returns to"},
      {"a sound continuation", {header().Entry("C:\\A").Section(text).Marker("002"),
                                TArchiveBytes().Section(text).Entry("C:\\B").Section(text).End()},
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir tmp;
    for (std::size_t v = 0; v < c.volumes.size(); ++v)
      WriteFile(tmp / (v == 0 ? "a.arv" : "a.00" + std::to_string(v + 1)), c.volumes[v].bytes());
    MakeDirectory(tmp / "out");

    bool restoreFailed = false;
    {
      TFakeHost host;
      TScopedHost scoped{host};
      TBackupFile bf;
      bf.SetRestoreFullPath(true);
      bf.OnError = [&](TObject*, std::int32_t, std::string) { restoreFailed = true; };
      bf.OnProgress = [events = 0](TObject*, std::string, TPercentage, bool&) mutable {
        if (++events > kPiecesAtMost) throw ERoundAndRound();
      };
      try {
        restoreFailed |= !bf.Restore(tmp / "a.arv", tmp / "out");
      } catch (const EBackupError&) {
        restoreFailed = true;
      }
    }
    EXPECT_EQ(restoreFailed, c.fails) << "the restore";

    std::string said;
    bool readerFailed = false;
    try {
      TArchiveInfo info = CheckEntries(tmp / "a.arv", {}, Bounded());
      for (const auto& w : info.Warnings) said += w;
    } catch (const EBackupError& e) {
      readerFailed = true;
      said = e.what();
    }
    EXPECT_EQ(readerFailed, c.fails) << said;
    EXPECT_NE(said.find(c.readerSays), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace arv::test
