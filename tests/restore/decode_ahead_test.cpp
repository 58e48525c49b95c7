// Decoding ahead changes nothing anyone can see. The same archives restore
// once with the reading and inflating on a second thread and once on the
// restoring thread alone, and everything observable must be equal: the
// events in order with their values, the result, what was raised, the error
// code and its detail, and every byte on disk. Archives whose reading ahead
// differs from reading in step (damage the restore passes over, names too
// long to hold ahead, payloads cut short, volumes) are the cases; stopping at
// every report of a multi-volume archive is the other half.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

namespace fs = std::filesystem;

// Everything a restore lets the world see.
struct TOutcome {
  std::string raised;  // what was thrown, empty when Restore returned
  bool result = false;
  std::int32_t errorCode = 0;
  std::string detail;
  std::int64_t bytesDone = 0;
  std::vector<std::string> events;
  std::map<std::string, Bytes> files;  // by path below the restore directory
  std::map<std::string, std::string> meta;  // each file's permissions and modification time
};

void ExpectSame(const TOutcome& ahead, const TOutcome& alone) {
  EXPECT_EQ(ahead.raised, alone.raised);
  EXPECT_EQ(ahead.result, alone.result);
  EXPECT_EQ(ahead.errorCode, alone.errorCode);
  EXPECT_EQ(ahead.detail, alone.detail);
  EXPECT_EQ(ahead.bytesDone, alone.bytesDone);
  EXPECT_EQ(ahead.events, alone.events);
  EXPECT_EQ(ahead.files, alone.files);
  EXPECT_EQ(ahead.meta, alone.meta);
}

struct TRun {
  std::vector<TArchiveBytes> volumes;
  bool stream = false;  // the first volume given as a stream source
  std::function<void(TBackupFile&)> configure;
  int stopAt = 0;  // clear Continue at this report (counted from 1); 0 never
};

class DecodeAheadTest : public ::testing::Test {
 protected:
  std::string VolumeName(std::size_t i) const { return tmp / (i == 0 ? "a.arv" : "a.00" + std::to_string(i + 1)); }

  TOutcome Restore(const TRun& run, bool decodeAhead) {
    for (std::size_t i = 0; i < run.volumes.size(); ++i) WriteFile(VolumeName(i), run.volumes[i].bytes());
    TTempDir out;
    TOutcome seen;
    TBackupFile bf;
    bf.SetDecodeAhead(decodeAhead);
    int reports = 0;
    bf.OnProgress = [&](TObject*, std::string f, TPercentage p, bool& c) {
      seen.events.push_back("progress " + std::to_string(p) + " " + f.substr(std::min(f.size(), out.path().size())));
      if (++reports == run.stopAt) c = false;
    };
    bf.OnFileRestored = [&](TObject*, std::string& f, std::unique_ptr<TFileStream>&) {
      seen.events.push_back("restored " + f.substr(out.path().size()));
    };
    bf.OnError = [&](TObject*, std::int32_t e, std::string s) {
      seen.events.push_back("error " + std::to_string(e) + " " + s);
    };
    bf.OnNeedDisk = [&](TObject*, std::uint16_t id, bool&) { seen.events.push_back("disk " + std::to_string(id)); };
    if (run.configure) run.configure(bf);
    TMemoryStream source(run.volumes[0].bytes());
    if (run.stream) bf.SetSourceStream(&source);
    try {
      seen.result = bf.Restore(run.stream ? ":STREAM" : VolumeName(0), out.path());
    } catch (const EBackupError& e) {
      seen.raised = e.what();
    }
    seen.errorCode = bf.ErrorCode();
    seen.detail = bf.ErrorDetail();
    if (seen.detail.starts_with(out.path())) seen.detail.erase(0, out.path().size());
    seen.bytesDone = bf.BytesDone();
    for (const auto& e : fs::recursive_directory_iterator(out.path()))
      if (e.is_regular_file()) {
        std::string name = fs::relative(e.path(), out.path()).string();
        seen.files[name] = ReadFile(e.path().string());
        seen.meta[name] = std::to_string(static_cast<unsigned>(e.status().permissions())) + " " +
                          std::to_string(e.last_write_time().time_since_epoch().count());
      }
    return seen;
  }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
};

// Files of every kind in two volumes, the last of the first cut at the
// boundary; with longName one whose name is too long to hold ahead (its
// folder too long for any filesystem, so only for restoring by file name).
std::vector<TArchiveBytes> MixedArchive(bool longName) {
  Bytes big = Pattern(40000, 1), noise = Noise(20000, 2), cut = Pattern(30000, 3);
  TArchiveBytes v1, v2;
  v1.Header(40000 + 20000 + 300 + (longName ? 4 : 0) + 30000 + 15000 + 2000 + 7, "Mixed");
  v1.Entry("C:\\DIR\\BIG").Magic().Compressed(Bytes(big.begin(), big.begin() + 16384));
  v1.Compressed(Bytes(big.begin() + 16384, big.begin() + 32768)).Compressed(Bytes(big.begin() + 32768, big.end())).End();
  v1.Entry("FILE:LIST").Section({'l', 'i', 's', 't'});
  v1.Entry("C:\\DIR\\EMPTY").Magic().End();
  v1.Entry("C:\\DIR\\NOISE").Magic().Stored(Bytes(noise.begin(), noise.begin() + 16384));
  v1.Stored(Bytes(noise.begin() + 16384, noise.end())).End();
  v1.Int32(-7);  // a negative length word stands for nothing
  v1.Entry("C:\\DIR\\SUB\\SMALL", kStampB).Magic().Compressed(Pattern(300, 4)).End();
  if (longName) v1.Entry("C:\\" + std::string(5000, 'x') + "\\LONG").Section({'l', 'o', 'n', 'g'});
  v1.Entry("C:\\DIR\\CUT").Magic().Compressed(Bytes(cut.begin(), cut.begin() + 16384)).End().Marker("002");
  v2.Magic().Stored(Bytes(cut.begin() + 16384, cut.end())).End();
  v2.Entry("C:\\DIR\\AFTER").Magic().Compressed(Pattern(15000, 5)).Stored(Pattern(2000, 6)).End();
  v2.Entry("C:\\DIR\\LAST").Section({'e', 'n', 'd', '!', '!', '!', '!'}).End();
  return {v1, v2};
}

// The run without a stop, with decoding ahead: what every stopped run is measured against.
TEST_F(DecodeAheadTest, StoppingAtEveryReportLeavesWhatAStopThereMustLeave) {
  for (bool fullPath : {false, true}) {
    SCOPED_TRACE(fullPath ? "full paths" : "file names");
    auto configure = [fullPath](TBackupFile& bf) { bf.SetRestoreFullPath(fullPath); };
    const std::vector<TArchiveBytes> archive = MixedArchive(!fullPath);
    TOutcome whole = Restore({archive, false, configure, 0}, true);
    ExpectSame(whole, Restore({archive, false, configure, 0}, false));
    ASSERT_TRUE(whole.result);
    std::vector<std::size_t> reports;  // where each report stands among the events
    for (std::size_t i = 0; i < whole.events.size(); ++i)
      if (whole.events[i].starts_with("progress ")) reports.push_back(i);
    ASSERT_GE(reports.size(), 20u);

    for (std::size_t k = 1; k < reports.size(); ++k) {  // the last report comes after the loop
      SCOPED_TRACE("stopped at report " + std::to_string(k));
      TOutcome stopped = Restore({archive, false, configure, static_cast<int>(k)}, true);
      ExpectSame(stopped, Restore({archive, false, configure, static_cast<int>(k)}, false));
      // The events up to the stop, the file it came in finished, the final report.
      std::vector<std::string> want(whole.events.begin(), whole.events.begin() + static_cast<long>(reports[k - 1]) + 1);
      std::string file = want.back().substr(want.back().find(' ', 9) + 1);
      want.push_back("restored " + file);
      want.push_back("progress 100 ");
      EXPECT_EQ(stopped.events, want);
      EXPECT_FALSE(stopped.result);
      EXPECT_EQ(stopped.errorCode, 0);
      // What is on disk is whole files only: the file the stop came in never
      // took its name, and no temporary file stays.
      std::int64_t onDisk = 0;
      for (const auto& [name, bytes] : stopped.files) {
        ASSERT_TRUE(whole.files.contains(name)) << name;
        EXPECT_EQ(bytes, whole.files.at(name)) << name;
        EXPECT_FALSE(file.ends_with(name)) << name;
        onDisk += static_cast<std::int64_t>(bytes.size());
      }
      EXPECT_LE(onDisk, stopped.bytesDone);
      if (HasFailure()) return;
    }
  }
}

// Archives where reading ahead could part from reading in step: each is
// restored both ways and must come out alike.
TEST_F(DecodeAheadTest, ArchivesThatReadingAheadMustNotChange) {
  Bytes text = Pattern(5000, 1);
  Bytes damaged = Deflate(text);
  damaged[damaged.size() - 2] ^= 0x55;
  auto skipAll = [](TBackupFile& bf) { bf.SetRestoreMode(TRestoreMode::rmExisting); };
  auto skipOdd = [](TBackupFile& bf) {
    bf.OnRestoreFile = [n = 0](TObject*, std::string&, std::int32_t, bool& d) mutable { d = n++ % 2 == 0; };
  };
  // A handler may write to each file once it is restored: it still gets its stamp.
  auto appendToEach = [](TBackupFile& bf) {
    bf.OnFileRestored = [](TObject*, std::string&, std::unique_ptr<TFileStream>& file) { file->Write("!", 1); };
  };
  auto header = [] { return TArchiveBytes().Header(100000); };
  struct Case {
    const char* name;
    std::vector<TArchiveBytes> volumes;
    std::function<void(TBackupFile&)> configure = nullptr;
    bool stream = false;
  } cases[] = {
      {"damaged compressed data in a file", {header().Entry("C:\\A").Magic().CompressedStream(damaged).Stored(text).End()
                                                 .Entry("C:\\B").Section(text).End()}},
      {"damaged compressed data in the file-ID list, never read",
       {header().Entry("FILE:LIST").Magic().CompressedStream(damaged).End().Entry("C:\\B").Section(text).End()}},
      {"an oversized block in a file", {header().Entry("C:\\A").Magic().Stored(text).Stored(Bytes(16385, 1)).End()
                                            .Entry("C:\\B").Section(text).End()}},
      {"an oversized block passed over", {header().Entry("C:\\A").Magic().Stored(Bytes(16385, 1)).End().End()}, skipAll},
      {"a payload cut short in a file", {header().Entry("C:\\A").Magic().Stored(text).Int32(-9000).Raw(Bytes(100, 1))}},
      {"a payload cut short in an entry passed over",
       {header().Entry("C:\\A").Magic().Stored(text).Int32(-9000).Raw(Bytes(100, 1))}, skipAll},
      {"a payload cut short in the file-ID list",
       {header().Entry("C:\\A").Section(text).Entry("FILE:LIST").Magic().Int32(-9000).Raw(Bytes(100, 1))}},
      {"a wrong magic in an entry passed over",
       {header().Entry("C:\\A").Section(text).Entry("FILE:LIST").Text("EC2A").End().End()}},
      {"a wrong magic in a file", {header().Entry("C:\\A").Section(text).Entry("C:\\B").Text("EC2A").End().End()}},
      {"a damaged name length", {header().Entry("C:\\A").Section(text).Int32(100000000).Text("C:\\B")}},
      {"names too long to hold ahead",
       {header().Entry("C:\\" + std::string(9000, 'n') + "\\A").Section(text).Entry("C:\\B").Section(text)
            .Entry("C:\\" + std::string(4097, 'm') + "\\C").Compressed(text).End().End()}},
      {"every other file skipped by a handler",
       {header().Entry("C:\\A").Section(text).Entry("C:\\B").Magic().Compressed(text).Compressed(text).End()
            .Entry("C:\\C").Magic().CompressedStream(damaged).End().Entry("C:\\D").Section(text).End()},
       skipOdd},
      {"a stream source", {header().Entry("C:\\A").Magic().Compressed(text).End().Entry("C:\\B").Section(text).End()},
       nullptr, true},
      {"a continuation ahead of every file",
       {header().Marker("002"), TArchiveBytes().Section(text).Entry("C:\\A").Section(text).End()}},
      {"a cut file passed over, its continuation too",
       {header().Entry("C:\\A").Magic().Compressed(text).End().Marker("002"),
        TArchiveBytes().Magic().CompressedStream(damaged).Stored(Bytes(20000, 1)).End().Entry("C:\\B").Section(text)
            .End()},
       skipAll},
      {"small files, one cut after its first part",
       {header().Entry("C:\\A").Section(text).Entry("C:\\B", kStampB).Section(Pattern(200, 2)).Marker("002"),
        TArchiveBytes().Magic().Stored(text).End().Entry("C:\\C", kStampB).Section(text).End()}},
      {"small files a handler writes to",
       {header().Entry("C:\\A").Section(text).Entry("C:\\B", kStampB).Section(text).Entry("C:\\C").Section(text)
            .End()},
       appendToEach},
      {"a volume cut inside the continuation",
       {header().Entry("C:\\A").Section(text).Marker("002"), TArchiveBytes().Magic().Stored(text).Int32(-100)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRun run{c.volumes, c.stream, c.configure, 0};
    ExpectSame(Restore(run, true), Restore(run, false));
  }
}

}  // namespace
}  // namespace arv::test
