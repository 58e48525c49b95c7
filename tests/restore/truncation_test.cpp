// A three-volume archive cut at every byte of every volume. Each cut must end
// the way the restore promises for the place it falls in: a raised failure or
// error code 1, never success, a crash or a hang. Files known complete before
// the cut stay intact, and no descriptor is left open. A file is known
// complete once the name of the entry after it is read: no continuation
// marker follows it then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

// Where a cut falls, and so what the restore must do there.
enum class TPlace {
  Header,   // "Cannot read archive" raised
  Entry,    // an entry's length, name or stamp, a marker, the end word: "Stream read error" raised
  Written,  // inside the data section of a file being written: error code 1 naming the file
  Skipped,  // inside the file-ID list, which is never written: "Stream read error" raised
  Leading,  // inside a continuation volume's leading section: "Stream read error" raised
};

struct TRegion {
  std::size_t end;  // exclusive; the region starts where the one before it ends
  TPlace place;
  std::string file;  // the file being written, for TPlace::Written
};

struct TVolume {
  TArchiveBytes bytes;
  std::vector<TRegion> regions;
  void Mark(TPlace place, const std::string& file = {}) { regions.push_back({bytes.size(), place, file}); }
  const TRegion& At(std::size_t offset) const {
    for (const auto& r : regions)
      if (offset < r.end) return r;
    return regions.back();
  }
};

struct TExpectedFile {
  std::string name;
  Bytes content;
  std::size_t volume = 0, offset = 0;  // complete once the cut lies at or after this point
};

class TruncationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes comp1 = Pattern(2000, 3), comp2 = Pattern(500, 4), stored1 = Noise(300, 5), stored2 = Noise(200, 6),
          last = Pattern(1200, 7), tail = {'e', 'n', 'd'};
    TVolume v1, v2, v3;
    v1.bytes.Header(static_cast<std::int32_t>(comp1.size() + comp2.size() + 500 + last.size() + 3), "Sweep");
    v1.Mark(TPlace::Header);
    v1.bytes.Entry("C:\\COMP");
    v1.Mark(TPlace::Entry);
    v1.bytes.Magic().Compressed(comp1).Compressed(comp2).End();
    v1.Mark(TPlace::Written, "COMP");
    Bytes both = comp1;
    both.insert(both.end(), comp2.begin(), comp2.end());
    files.push_back({"COMP", both});
    v1.bytes.Entry("C:\\EMPTY");
    NameRead(0, v1);
    v1.Mark(TPlace::Entry);
    v1.bytes.Magic().End();
    v1.Mark(TPlace::Written, "EMPTY");
    files.push_back({"EMPTY", {}});
    v1.bytes.Entry("FILE:LIST");
    NameRead(0, v1);
    v1.Mark(TPlace::Entry);
    v1.bytes.Section({'2', 'E', '\t', '1', '\r', '\n'});
    v1.Mark(TPlace::Skipped);
    v1.bytes.Entry("C:\\STORED");
    v1.Mark(TPlace::Entry);
    v1.bytes.Magic().Stored(stored1).End();
    v1.Mark(TPlace::Written, "STORED");
    v1.bytes.Marker("002");
    v1.Mark(TPlace::Entry);

    v2.bytes.Magic().Stored(stored2).End();
    v2.Mark(TPlace::Leading);
    Bytes whole = stored1;
    whole.insert(whole.end(), stored2.begin(), stored2.end());
    files.push_back({"STORED", whole});
    v2.bytes.Entry("C:\\SUB\\LAST");
    NameRead(1, v2);
    v2.Mark(TPlace::Entry);
    v2.bytes.Magic().Compressed(last).End();
    v2.Mark(TPlace::Written, "LAST");
    files.push_back({"LAST", last});
    v2.bytes.Marker("003");
    v2.Mark(TPlace::Entry);

    v3.bytes.Magic().End();  // the cut fell between two files
    v3.Mark(TPlace::Leading);
    v3.bytes.Entry("C:\\TAIL");
    NameRead(2, v3);
    v3.Mark(TPlace::Entry);
    v3.bytes.Section(tail);
    v3.Mark(TPlace::Written, "TAIL");
    files.push_back({"TAIL", tail});
    v3.bytes.End();
    files.back().volume = 2;
    files.back().offset = v3.bytes.size();
    v3.Mark(TPlace::Entry);
    volumes = {v1, v2, v3};
    for (std::size_t i = 0; i < volumes.size(); ++i) WriteFile(VolumePath(i), volumes[i].bytes.bytes());
  }

  // The entry just added to volume has its name read four bytes before its
  // end (the stamp follows): the file before it is complete there.
  void NameRead(std::size_t volume, const TVolume& v) {
    files.back().volume = volume;
    files.back().offset = v.bytes.size() - 4;
  }

  std::string VolumePath(std::size_t i) const { return tmp / (i == 0 ? "a.arv" : "a.00" + std::to_string(i + 1)); }

  TTempDir tmp;
  TFakeHost host;
  TScopedHost scoped{host};
  std::vector<TVolume> volumes;
  std::vector<TExpectedFile> files;
};

TEST_F(TruncationTest, TheWholeArchiveRestores) {
  TTempDir out;
  TBackupFile bf;
  bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
  ASSERT_TRUE(bf.Restore(VolumePath(0), out.path()));
  for (const auto& f : files) EXPECT_EQ(ReadFile(out / f.name), f.content) << f.name;
}

TEST_F(TruncationTest, EveryCutOfEveryVolumeFailsAsPromisedForItsPlace) {
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const Bytes& whole = volumes[v].bytes.bytes();
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      const TRegion& region = volumes[v].At(cut);
      SCOPED_TRACE("volume " + std::to_string(v + 1) + " cut at " + std::to_string(cut) + " of " +
                   std::to_string(whole.size()));
      WriteFile(VolumePath(v), Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
      TTempDir out;
      TBackupFile bf;
      bf.OnNeedDisk = [](TObject*, std::uint16_t, bool&) {};
      std::vector<int> errors;
      bf.OnError = [&](TObject*, std::int32_t code, std::string) { errors.push_back(code); };
      int fds = OpenDescriptorCount();
      std::string raised;
      bool result = true;
      try {
        result = bf.Restore(VolumePath(0), out.path());
      } catch (const EBackupError& e) {
        raised = e.what();
      }
      EXPECT_EQ(OpenDescriptorCount(), fds);
      switch (region.place) {
        case TPlace::Header:
          EXPECT_EQ(raised, "Cannot read archive");
          break;
        case TPlace::Entry:
        case TPlace::Skipped:
        case TPlace::Leading:
          EXPECT_EQ(raised, "Stream read error");
          break;
        case TPlace::Written:
          EXPECT_EQ(raised, "");
          EXPECT_FALSE(result);
          EXPECT_EQ(bf.ErrorCode(), 1);
          EXPECT_EQ(errors, std::vector<int>{1});
          EXPECT_EQ(bf.ErrorDetail(), out / region.file + ": Stream read error");
          break;
      }
      for (const auto& f : files) {
        bool complete = f.volume < v || (f.volume == v && f.offset <= cut);
        if (complete)
          EXPECT_EQ(Exists(out / f.name) ? ReadFile(out / f.name) : Bytes{9}, f.content) << f.name;
        else
          EXPECT_FALSE(Exists(out / f.name)) << f.name << ": no part of a file ever stands under its name";
      }
      if (HasFailure()) return;  // one cut's report is enough to go on
    }
    WriteFile(VolumePath(v), whole);
  }
}

}  // namespace
}  // namespace arv::test
