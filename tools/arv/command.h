// The sub-commands of arv. Each lives in a file of its own (NAME_command.cpp)
// and registers itself with ARV_COMMAND; main() dispatches on the first word.
#pragma once

#include <vector>

namespace arv::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIncomplete = 1;  // the work ran but did not complete (an error code, a stop, a missing archive)
inline constexpr int kExitFailure = 2;     // a raised failure or a usage error

struct TCommand {
  const char* name;
  const char* summary;
  // argv[0] is the command's name; returns the exit status.
  int (*run)(int argc, char** argv);
};

const std::vector<TCommand>& Commands();

struct TCommandRegistrar {
  explicit TCommandRegistrar(TCommand command);
};

}  // namespace arv::cli

#define ARV_COMMAND(name, summary, fn) \
  static const ::arv::cli::TCommandRegistrar arv_command_registrar_##fn{{name, summary, fn}}
