// File stamps: a file's modification time as a packed MS-DOS date and time in
// local time (date in the high 16 bits, time in the low 16, two-second steps).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace arv {

// The stamp of a local time, or nothing when it cannot be packed (before 1980, after 2107).
std::optional<std::int32_t> DateTimeToFileDate(std::time_t t);

// The earliest and the latest time a stamp can hold: 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
inline constexpr std::int32_t kEarliestStamp = 0x00210000;
inline constexpr std::int32_t kLatestStamp = static_cast<std::int32_t>(0xFF9FBF7Du);

// The stamp of a local time, a time outside what a stamp can hold taken as
// the nearest end of that range (clamped tells which happened).
std::int32_t NearestFileDate(std::time_t t, bool* clamped = nullptr);

// The time a stamp stands for, or nothing for a stamp that names no valid date and time.
std::optional<std::time_t> FileDateToDateTime(std::int32_t stamp);

}  // namespace arv
