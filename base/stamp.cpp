/*
 * Packs local times into 32-bit stamps and unpacks them again, with the platform layer doing the
 * time zone work. Packing fails outside the years the format holds, and NearestFileDate turns that
 * failure into one of two end values for comparisons. Unpacking checks each field and then the day
 * itself by a round trip.
 */
#include "stamp.h"

#include "platform.h"

namespace arv {

std::optional<std::int32_t> DateTimeToFileDate(std::time_t t) {
  auto local = platform::LocalTime(t);
  if (!local) return std::nullopt;
  const std::tm& tm = *local;
  int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;
  std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  // Seconds are halved, so an odd one is lost: 2024-03-15 10:30:45 packs to 0x586F53D6, the same
  // stamp as 10:30:44.
  std::uint32_t time = static_cast<std::uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return static_cast<std::int32_t>(date << 16 | time);
}

std::int32_t NearestFileDate(std::time_t t, bool* clamped) {
  auto stamp = DateTimeToFileDate(t);
  if (clamped) *clamped = !stamp;
  if (stamp) return *stamp;
  auto local = platform::LocalTime(t);
  // When the time has no local form, its sign alone decides which end it belongs to.
  bool early = local ? local->tm_year + 1900 < 1980 : t < 0;
  return early ? kBeforeEveryStamp : kAfterEveryStamp;
}

std::optional<std::time_t> FileDateToDateTime(std::int32_t stamp) {
  // Unsigned, because stamps from 2044 on have the top bit set and a signed shift would carry it
  // into the year.
  auto packed = static_cast<std::uint32_t>(stamp);
  int date = static_cast<int>(packed >> 16), time = static_cast<int>(packed & 0xFFFF);
  std::tm tm{};
  tm.tm_year = (date >> 9) + 1980 - 1900;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
    return std::nullopt;
  auto t = platform::FromLocalTime(tm);
  if (!t) return std::nullopt;
  // Local time rolls 31 February into March; such a stamp names no real day.
  auto probe = platform::LocalTime(*t);
  if (!probe || probe->tm_mday != tm.tm_mday || probe->tm_mon != tm.tm_mon) return std::nullopt;
  return t;
}

}  // namespace arv
