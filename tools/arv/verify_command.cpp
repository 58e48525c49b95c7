// arv verify and arv uninstall: an installed product checked against, and
// removed by, the record its install left.
#include <memory>

#include "command.h"
#include "installed_commands.h"

namespace arv::cli {

namespace {

// Serves both commands: verify fills Dir, Extra and Events, uninstall fills Dir and DryRun.
struct TInstalledArgs {
  std::string Dir;
  bool Extra = false, Events = false, DryRun = false;
};

}  // namespace

// Registers the two commands side by side. Nothing is checked or removed here; the work happens in
// the callbacks, which run when the parser meets the command.
void AddInstalledCommands(CLI::App& app, int& status) {
  // Shared with the callback, since the parser fills the fields and runs the callback after this
  // function has returned.
  auto v = std::make_shared<TInstalledArgs>();
  CLI::App* verify = app.add_subcommand(
      "verify", "Check an installed folder against the record its install left: exit 0 when it matches, 1 when not.");
  verify->add_option("DIR", v->Dir, "the folder the product was installed into")->required();
  verify->add_flag("--extra", v->Extra, "also name what stands in the folder that the install did not bring");
  verify->add_flag("--events",
                   v->Events,
                   "one tab-separated line per difference on standard output: missing, changed or extra and the "
                   "path; mode and link with the path, the installed value and the one found (escaped as arv "
                   "extract --events escapes names)");
  // The pointer is captured by value to keep the arguments alive, but status by reference, so the
  // caller's variable must outlive the parsing. It receives the exit status that Guarded gives
  // back.
  verify->callback([v, &status] { status = Guarded([&] { return VerifyInstalled(v->Dir, v->Extra, v->Events); }); });

  // A separate set of arguments, so that the two commands never write to each other's fields.
  auto u = std::make_shared<TInstalledArgs>();
  CLI::App* uninstall = app.add_subcommand(
      "uninstall",
      "Remove what an install placed in a folder, as its record lists it: files that still hold what was installed, "
      "links that still point where they did, then the folders the install made once empty, and the record. A "
      "changed file is kept and named. Exit 0 when everything listed is gone, 1 when something was kept.");
  uninstall->add_option("DIR", u->Dir, "the folder the product was installed into")->required();
  uninstall->add_flag("--dry-run", u->DryRun, "remove nothing; say what would be removed and what kept");
  // DryRun is handed on with the folder, so one function serves both the real removal and the
  // preview.
  uninstall->callback([u, &status] { status = Guarded([&] { return UninstallInstalled(u->Dir, u->DryRun); }); });
}

}  // namespace arv::cli
