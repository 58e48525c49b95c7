// The main of the restore suites. Each suite runs twice under CTest: as the
// component runs by default, reading and inflating ahead on a second thread,
// and with ARV_DECODE_AHEAD=off, every read on the restoring thread. Both runs
// must see the same events, bytes and failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "restore/archive_cursor.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* mode = std::getenv("ARV_DECODE_AHEAD");
  if (mode && std::string_view(mode) == "off") arv::SetDecodeAheadByDefault(false);
  return RUN_ALL_TESTS();
}
