// arv extract: restores an archive through the restore component, as the installer does.
#include <map>
#include <memory>

#include "command.h"
#include "extract_run.h"
#include "restore/archive_cursor.h"

namespace arv::cli {

namespace {

// The words --mode accepts, each with the mode it selects. The help text of --mode lists the same
// words by hand, so a mode added here has to be added there too.
const std::map<std::string, TRestoreMode> kModes = {
    {"all", TRestoreMode::rmAll},
    {"no-overwrite", TRestoreMode::rmNoOverwrite},
    {"newer", TRestoreMode::rmNewer},
    {"existing", TRestoreMode::rmExisting},
    {"existing-newer", TRestoreMode::rmExistingNewer},
};

}  // namespace

// Only declares the sub-command; nothing is restored until main's parse runs the callback. The
// options write into the fields of a after this function has returned, which is why the arguments
// live in a shared object and not in a local one.
void AddExtractCommand(CLI::App& app, int& status) {
  auto a = std::make_shared<TExtractArgs>();
  CLI::App* c = app.add_subcommand("extract", "Restore the files of an archive into a directory, as the installer does.");
  c->add_option("ARCHIVE", a->Archive, "the archive's first volume (setup.arv)")->required();
  c->add_option("DIR", a->Dir, "the directory to restore into; \"\" restores every file to its stored path")
      ->required();
  // CLI11 fills positionals in the order they are added: the first word is ARCHIVE, the second
  // DIR, and what follows is PATTERN. Adding them in another order would change the command line.
  c->add_option("PATTERN", a->Patterns,
                "restore only the items whose path in the manifest matches one of these shell patterns (* ? "
                "[...]; a folder's pattern takes what it holds), or without a manifest whose stored name does");
  // The transform replaces the typed word by its entry in kModes while parsing, before the
  // callback runs. Without --mode the field keeps the initial value from TExtractArgs, so that
  // value has to be the "all" the help promises.
  c->add_option("--mode", a->Mode,
                "which files to write: all (the default), no-overwrite, newer, existing or existing-newer")
      ->transform(OneOf(kModes))
      ->option_text("MODE");
  c->add_flag("--full-path", a->FullPath,
              "keep the stored folders below DIR (an archive with a manifest always keeps its tree)");
  c->add_flag("--no-space-check", a->NoSpaceCheck,
              "restore even when the free space of DIR's filesystem is less than the archive needs");
  c->add_flag("--keep-set-id", a->KeepSetId,
              "keep the set-user-ID and set-group-ID bits the manifest gives (only when run as root)");
  c->add_flag("--events", a->Events,
              "print one tab-separated line per event on standard output instead of a progress bar "
              "(names escaped for programs: \\\\ for a backslash, \\t \\n \\r, and \\xHH for other control "
              "characters and bytes that are not UTF-8)");
  c->add_flag("--dry-run", a->DryRun,
              "write nothing; print for every file what the restore would do in MODE (create, replace, keep, "
              "skip or refuse) and why; one tab-separated line each with --events");
  c->add_flag("-q,--quiet", a->Quiet, "no progress line");
  c->add_flag("--no-record", a->NoRecord,
              "keep no install record of DIR (an archive with a manifest otherwise leaves one for arv verify "
              "and arv uninstall)");
  c->add_flag("--no-decode-ahead", a->NoDecodeAhead,
              "read and inflate on one thread, with no decoding ahead on a second one (for measuring)");
  // The copy of a held by the callback keeps the arguments alive. status is main's own variable,
  // which main returns once parsing ends.
  c->callback([a, &status] {
    // Set before Extract starts, so that the restore already sees the new default.
    if (a->NoDecodeAhead) SetDecodeAheadByDefault(false);
    status = Guarded([&] { return Extract(*a); });
  });
}

}  // namespace arv::cli
