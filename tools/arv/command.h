// The sub-commands of arv. Each NAME_command.cpp adds its sub-command to the
// application; main() gathers them, parses once and returns the status the
// sub-command that ran has set.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

namespace arv::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIncomplete = 1;  // the work ran but did not complete (an error code, a stop, a missing archive)
inline constexpr int kExitFailure = 2;     // a raised failure or a usage error

void AddPackCommand(CLI::App& app, int& status);
void AddListCommands(CLI::App& app, int& status);  // list and test
void AddExtractCommand(CLI::App& app, int& status);
void AddConfigCommand(CLI::App& app, int& status);
void AddMakeInstallerCommand(CLI::App& app, int& status);

// Runs work, turning a failure it raises into a message on standard error and kExitFailure.
int Guarded(const std::function<int()>& work);

// Takes one of the words of names for the option's enumeration, refusing
// anything else with the list of words.
template <typename E>
CLI::Validator OneOf(const std::map<std::string, E>& names) {
  std::string list;
  for (const auto& [word, value] : names) list += (list.empty() ? "" : ", ") + word;
  return CLI::Validator(
      [names, list](std::string& input) -> std::string {
        auto it = names.find(input);
        if (it == names.end()) return "'" + input + "' is not one of " + list;
        input = std::to_string(static_cast<int>(it->second));
        return {};
      },
      "");
}

}  // namespace arv::cli
