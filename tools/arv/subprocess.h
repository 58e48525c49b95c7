// Running the system's own tools (ldd, readelf, strip, patchelf) and reading
// what they print.
#pragma once

#include <string>
#include <vector>

#include "base/platform.h"

namespace arv::cli {

using platform::TProgramResult;

// Runs argv[0], looked up on PATH, with the other words as its arguments and no
// shell in between. Throws std::runtime_error naming the program and the
// system's reason when it cannot be started.
TProgramResult RunProgram(const std::vector<std::string>& argv);

// As RunProgram, and throws std::runtime_error with the command and what it
// printed on standard error unless it ended with status 0. Returns its output.
std::string RunChecked(const std::vector<std::string>& argv);

}  // namespace arv::cli
