// Stamps are local time read with the offset in force on their own date, not
// today's. The suite runs with TZ=Europe/Berlin (CET in winter, CEST in
// summer) on Linux and under Wine alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "base/stamp.h"

namespace arv {
namespace {

constexpr std::int32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
                                   static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2));
}

TEST(Stamp, EachDateTakesItsOwnOffset) {
  struct Case {
    const char* what;
    std::int32_t stamp;
    std::time_t utc;
  } cases[] = {
      {"summer: UTC+2", Stamp(2021, 7, 1, 12, 0, 0), 1625133600},
      {"winter: UTC+1", Stamp(2021, 1, 15, 12, 0, 0), 1610708400},
      {"a summer long ago", Stamp(1995, 7, 1, 12, 0, 0), 804592800},
      {"after 2038", Stamp(2100, 1, 1, 0, 0, 0), 4102441200},
      {"the last stamp", Stamp(2107, 12, 31, 23, 59, 58), 4354815598},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FileDateToDateTime(c.stamp), c.utc);
    EXPECT_EQ(DateTimeToFileDate(c.utc), c.stamp);
  }
}

TEST(Stamp, DatesThatDoNotExistAreNoTimes) {
  EXPECT_EQ(FileDateToDateTime(Stamp(2021, 2, 31, 12, 0, 0)), std::nullopt);
  EXPECT_EQ(FileDateToDateTime(Stamp(2021, 13, 1, 12, 0, 0)), std::nullopt);
  EXPECT_EQ(FileDateToDateTime(Stamp(2021, 1, 0, 12, 0, 0)), std::nullopt);
  EXPECT_EQ(FileDateToDateTime(Stamp(2021, 1, 1, 24, 0, 0)), std::nullopt);
  EXPECT_EQ(DateTimeToFileDate(315529200 - 1), std::nullopt) << "a second before 1980 in Berlin";
  EXPECT_EQ(DateTimeToFileDate(315529200), Stamp(1980, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace arv
