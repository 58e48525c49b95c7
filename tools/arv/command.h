// The sub-commands of arv. Each NAME_command.cpp adds its sub-command to the
// application; main() gathers them, parses once and returns the status the
// sub-command that ran has set.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

#include "exit_status.h"

namespace arv::cli {

void AddPackCommand(CLI::App& app, int& status);
void AddListCommands(CLI::App& app, int& status);  // list and test
void AddExtractCommand(CLI::App& app, int& status);
void AddConfigCommand(CLI::App& app, int& status);
void AddMakeInstallerCommand(CLI::App& app, int& status);
void AddInstalledCommands(CLI::App& app, int& status);  // verify and uninstall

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
