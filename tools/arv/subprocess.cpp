/*
 * Runs other programs through the platform layer and turns failures into exceptions: RunProgram
 * only when the program cannot be run, RunChecked also when it ends with a non-zero status.
 */
#include "subprocess.h"

#include <stdexcept>

#include "base/platform.h"

namespace arv::cli {

TProgramResult RunProgram(const std::vector<std::string>& argv) {
  platform::TErrorCode err = 0;
  auto result = platform::RunProgram(argv, err);
  // The message reads argv[0], so argv must not be empty.
  if (!result) throw std::runtime_error("cannot run " + argv[0] + ": " + platform::ErrorMessage(err));
  return *result;
}

std::string RunChecked(const std::vector<std::string>& argv) {
  TProgramResult r = RunProgram(argv);
  if (r.Status != 0) {
    std::string command;
    // Joined with spaces for the message only; nothing is quoted.
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    while (!r.Err.empty() && r.Err.back() == '\n') r.Err.pop_back();
    throw std::runtime_error(command + " failed (status " + std::to_string(r.Status) + ")" +
                             (r.Err.empty() ? "" : ": " + r.Err));
  }
  return r.Out;
}

}  // namespace arv::cli
