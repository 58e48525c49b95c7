// File stamps: a file's modification time as a packed MS-DOS date and time in
// local time (date in the high 16 bits, time in the low 16, two-second steps).
#pragma once

#include <climits>
#include <cstdint>
#include <ctime>
#include <optional>

namespace arv {

// The stamp of a local time, or nothing when it cannot be packed (before 1980, after 2107).
std::optional<std::int32_t> DateTimeToFileDate(std::time_t t);

// The earliest and the latest time a stamp can hold: 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
inline constexpr std::int32_t kEarliestStamp = 0x00210000;
inline constexpr std::int32_t kLatestStamp = static_cast<std::int32_t>(0xFF9FBF7Du);

// Where an existing file's time stands among stamps, which are compared as
// signed words: its stamp, or for a time a stamp cannot hold the end of that
// order it lies beyond: the least word before 1980, the greatest after 2107
// (clamped tells which happened). Neither end is a date; both only ever meet
// a comparison, so that a file after 2107 is newer than every entry and one
// before 1980 older than every entry.
inline constexpr std::int32_t kBeforeEveryStamp = INT32_MIN;
inline constexpr std::int32_t kAfterEveryStamp = INT32_MAX;
std::int32_t NearestFileDate(std::time_t t, bool* clamped = nullptr);

// The time a stamp stands for, or nothing for a stamp that names no valid date and time.
std::optional<std::time_t> FileDateToDateTime(std::int32_t stamp);

}  // namespace arv
