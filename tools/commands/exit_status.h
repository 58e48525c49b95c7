// Exit statuses shared by every command of arv and by the single file's
// commands that run them.
#pragma once

namespace arv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitIncomplete = 1;  // the work ran but did not complete (an error code, a stop, a missing archive)
inline constexpr int kExitFailure = 2;     // a raised failure or a usage error

}  // namespace arv::cli
