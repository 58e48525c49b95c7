// Reading an archive without restoring it, on archives a restore would stop at.
#include <gtest/gtest.h>

#include "archive_bytes.h"
#include "restore/archive_reader.h"
#include "base/errors.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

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
      ReadArchive(tmp / "a.arv");
      ADD_FAILURE() << "read to an end";
    } catch (const EArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("the volume chain returns to"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace arv::test
