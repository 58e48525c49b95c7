// A stamp's local time becomes the time mktime would make of it, in zones
// whose offset changes: daylight saving at whole and at half hours, a day the
// zone skipped, and a zone that counts leap seconds. The restore works the
// offset out once a day instead of asking mktime for every file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>

#include "base/platform.h"
#include "base/stamp.h"

namespace arv::test {
namespace {

// Puts the process in zone for a scope.
class TScopedZone {
 public:
  explicit TScopedZone(const std::string& zone) {
    const char* old = getenv("TZ");
    if (old) FOld = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~TScopedZone() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FOld;
};

TEST(LocalTime, ReadingsBecomeWhatMktimeMakesOfThem) {
  const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia",
                         "right/Europe/London"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    ASSERT_EQ(access(("/usr/share/zoneinfo/" + std::string(zone)).c_str(), R_OK), 0) << "tzdata is missing";
    TScopedZone scoped(zone);
    int differences = 0;
    // Every half hour of 2011 and 2012, the seconds of a stamp included.
    for (int day = 0; day < 731 && differences < 5; ++day) {
      for (int half = 0; half < 48 && differences < 5; ++half) {
        std::tm tm{};
        tm.tm_year = 111;
        tm.tm_mon = 0;
        tm.tm_mday = 1 + day;  // carried into the months as mktime carries it
        tm.tm_hour = half / 2;
        tm.tm_min = half % 2 * 30 + (day % 30);
        tm.tm_sec = (half * 2) % 60;
        std::tm probe = tm;
        probe.tm_isdst = -1;
        std::time_t expected = std::mktime(&probe);
        auto got = platform::FromLocalTime(tm);
        if (!got || *got != expected) {
          ++differences;
          ADD_FAILURE() << "day " << day << " " << tm.tm_hour << ":" << tm.tm_min << ":" << tm.tm_sec << " gives "
                        << (got ? std::to_string(*got) : "nothing") << ", mktime " << expected;
        }
      }
    }
  }
}

TEST(LocalTime, ADayTheZoneSkippedIsNoDate) {
  TScopedZone scoped("Pacific/Apia");
  auto stamp = [](int year, int month, int day, int hour) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
                                     static_cast<std::uint32_t>(hour << 11));
  };
  EXPECT_FALSE(FileDateToDateTime(stamp(2011, 12, 30, 12)));  // the zone skipped this day
  auto last = FileDateToDateTime(stamp(2011, 12, 29, 12));
  auto next = FileDateToDateTime(stamp(2011, 12, 31, 12));
  ASSERT_TRUE(last && next);
  EXPECT_EQ(*next - *last, 86400);  // a day apart, the skipped day not counted
  EXPECT_EQ(DateTimeToFileDate(*next), stamp(2011, 12, 31, 12));
}

}  // namespace
}  // namespace arv::test
