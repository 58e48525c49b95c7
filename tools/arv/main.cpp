// arv: packs, lists, tests and extracts installer archives, and lays out installer folders.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"

namespace arv::cli {

namespace {
std::vector<TCommand>& Registry() {
  static std::vector<TCommand> commands;
  return commands;
}
}  // namespace

const std::vector<TCommand>& Commands() { return Registry(); }

TCommandRegistrar::TCommandRegistrar(TCommand command) { Registry().push_back(command); }

}  // namespace arv::cli

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "Usage: arv COMMAND [OPTIONS] [ARGS]...\n\nCommands:\n");
  auto commands = arv::cli::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const auto& c : commands) std::fprintf(out, "  %-15s %s\n", c.name, c.summary);
  std::fprintf(out, "\nRun 'arv COMMAND --help' for a command's options.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return arv::cli::kExitFailure;
  }
  std::string word = argv[1];
  if (word == "--help" || word == "-h" || word == "help") {
    PrintUsage(stdout);
    return arv::cli::kExitOk;
  }
  if (word == "--version") {
    std::printf("arv %s\n", ARV_VERSION);
    return arv::cli::kExitOk;
  }
  for (const auto& c : arv::cli::Commands())
    if (word == c.name) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "arv: unknown command '%s'\n", word.c_str());
  PrintUsage(stderr);
  return arv::cli::kExitFailure;
}
