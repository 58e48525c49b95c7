// File stamps: a file's modification time as a packed MS-DOS date and time in
// local time (date in the high 16 bits, time in the low 16, two-second steps).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace arv {

// The stamp of a local time, or nothing when it cannot be packed (before 1980, after 2107).
std::optional<std::int32_t> DateTimeToFileDate(std::time_t t);

// The time a stamp stands for, or nothing for a stamp that names no valid date and time.
std::optional<std::time_t> FileDateToDateTime(std::int32_t stamp);

}  // namespace arv
