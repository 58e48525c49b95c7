// arv: packs, lists, tests and extracts installer archives, and lays out installer folders.
#include <cstdio>
#include <string>
#include <vector>

#include "base/platform.h"
#include "command.h"
#include "terminal.h"

namespace arv::cli {

int Guarded(const std::function<int()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    Say(e.what());
    return kExitFailure;
  }
}

namespace {

// Usage errors name the tool and the sub-command's help.
std::string UsageError(const CLI::App* app, const CLI::Error& e) {
  auto chosen = app->get_subcommands();
  std::string name = chosen.empty() ? "arv" : "arv " + chosen.front()->get_name();
  return "arv: " + std::string(e.what()) + "\nRun '" + name + " --help' for more information.\n";
}

}  // namespace

}  // namespace arv::cli

int main(int argc, char** argv) {
  using namespace arv::cli;
  arv::platform::PrepareConsole();
  // Every name inside the program is UTF-8, whatever the system hands over.
  std::vector<std::string> args = arv::platform::Arguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (auto& arg : args) utf8Argv.push_back(arg.data());
  CLI::App app{"Packs, lists, tests and extracts installer archives, lays out installer folders, and checks or removes what was installed.", "arv"};
  app.set_version_flag("--version", "arv " ARV_VERSION);
  app.require_subcommand(1);
  app.failure_message(UsageError);
  app.allow_windows_style_options(false);
  int status = kExitOk;
  AddPackCommand(app, status);
  AddListCommands(app, status);
  AddExtractCommand(app, status);
  AddConfigCommand(app, status);
  AddMakeInstallerCommand(app, status);
  AddInstalledCommands(app, status);
  try {
    app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitFailure;
  }
  return status;
}
