// arv extract: restores an archive through the restore component, as the installer does.
#include <cstdio>
#include <map>
#include <memory>

#include "command.h"
#include "restore/archive_cursor.h"
#include "restore/backup.h"
#include "restore/free_space.h"
#include "restore/manifest.h"
#include "restore/manifest_restore.h"
#include "base/paths.h"
#include "terminal.h"

namespace arv::cli {

namespace {

const std::map<std::string, TRestoreMode> kModes = {
    {"all", TRestoreMode::rmAll},
    {"no-overwrite", TRestoreMode::rmNoOverwrite},
    {"newer", TRestoreMode::rmNewer},
    {"existing", TRestoreMode::rmExisting},
    {"existing-newer", TRestoreMode::rmExistingNewer},
};

struct TExtractRun {
  bool events = false;
  bool missingVolume = false;
  std::string missingPath;
  std::int32_t errorCode = 0;
  std::string errorText;
  bool ended = false;  // the final progress report came: the archive was there
  int lastDisk = -1;
  int asked = 0;
};

// Wires the component's events to the terminal: event lines, or a progress line.
void Wire(TBackupFile& bf, TExtractRun& run, TProgressLine& line) {
  bf.OnProgress = [&run, &line](TObject*, std::string file, TPercentage percent, bool& go) {
    if (file.empty()) run.ended = true;
    if (run.events) std::printf("progress\t%d\t%s\n", percent, file.c_str());
    else if (!file.empty()) line.Show(percent, file);
    if (Interrupted()) go = false;
  };
  bf.OnFileRestored = [&run](TObject*, std::string& file, std::unique_ptr<TFileStream>&) {
    if (run.events) std::printf("restored\t%s\n", file.c_str());
  };
  bf.OnError = [&run](TObject*, const std::int32_t code, std::string text) {
    run.errorCode = code;
    run.errorText = text;
    if (run.events) std::printf("error\t%d\t%s\n", code, text.c_str());
  };
  bf.OnNeedDisk = [&bf, &run, &line](TObject*, std::uint16_t disk, bool& go) {
    if (run.events) std::printf("disk\t%d\n", disk);
    std::fflush(stdout);
    // A second request for the same disk means the volume is still not there.
    run.asked = disk == run.lastDisk ? run.asked + 1 : 1;
    run.lastDisk = disk;
    if (StdinIsTerminal()) {
      line.Finish();
      // Until the component has looked, the name it will look for is the usual one.
      char number[8];
      std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(disk));
      std::string path = run.asked > 1 ? bf.VolumeName() : VolumePath(bf.VolumeName(), number);
      go = AskForVolume(path, disk);
    } else if (run.asked > 1) {
      run.missingVolume = true;
      run.missingPath = bf.VolumeName();
      go = false;
    }
  };
}

struct TExtractArgs {
  std::string archive, dir;
  TRestoreMode mode = TRestoreMode::rmAll;
  bool fullPath = false, events = false, noSpaceCheck = false, keepSetId = false, noDecodeAhead = false;
};

int Extract(const TExtractArgs& a) {
  TTerminalHost host;
  TScopedHost scoped(host);
  TBackupFile bf;
  bf.SetRestoreMode(a.mode);
  bf.SetRestoreFullPath(a.fullPath);
  TExtractRun run;
  run.events = a.events;
  TProgressLine line(!a.events && StderrIsTerminal());
  Wire(bf, run, line);
  InstallInterruptHandler();
  bool ok;
  try {
    TManifestRestore restore(bf, ReadManifest(a.archive), {.KeepSetId = a.keepSetId});
    if (!a.noSpaceCheck)
      if (auto shortage = CheckFreeSpace(restore, a.dir)) {
        std::fprintf(stderr, "arv: %s Nothing was written; --no-space-check restores all the same.\n",
                     shortage->Message().c_str());
        return kExitIncomplete;
      }
    ok = restore.Restore(a.archive, a.dir);
    if (!ok && !restore.ErrorDetail().empty()) {
      line.Finish();
      std::fprintf(stderr, "arv: every file was restored, but the tree is not complete: %s\n",
                   restore.ErrorDetail().c_str());
      return kExitIncomplete;
    }
  } catch (const EBackupError& e) {
    line.Finish();
    std::fprintf(stderr, "arv: %s\n", e.what());
    return kExitFailure;
  }
  line.Finish();
  std::fflush(stdout);
  if (ok) return kExitOk;
  if (run.errorCode != 0) {
    std::fprintf(stderr, "arv: the restore stopped with error %d: %s", run.errorCode, run.errorText.c_str());
    // Error code 1 carries its file and reason; a compression failure is named here by its file.
    if (!bf.ErrorDetail().empty())
      std::fprintf(stderr, " (%s)", bf.ErrorDetail().c_str());
    else if (!bf.CurrentFile().empty())
      std::fprintf(stderr, " (in %s)", bf.CurrentFile().c_str());
    std::fprintf(stderr, "\n");
  } else if (run.missingVolume) {
    std::fprintf(stderr, "arv: the next volume is missing: %s\n", run.missingPath.c_str());
  } else if (!run.ended) {
    std::fprintf(stderr, "arv: no archive at %s\n", a.archive.c_str());
  } else {
    std::fprintf(stderr, "arv: the restore was stopped before its end; some files are missing or incomplete\n");
  }
  return kExitIncomplete;
}

}  // namespace

void AddExtractCommand(CLI::App& app, int& status) {
  auto a = std::make_shared<TExtractArgs>();
  CLI::App* c = app.add_subcommand("extract", "Restore the files of an archive into a directory, as the installer does.");
  c->add_option("ARCHIVE", a->archive, "the archive's first volume (setup.arv)")->required();
  c->add_option("DIR", a->dir, "the directory to restore into; \"\" restores every file to its stored path")
      ->required();
  c->add_option("--mode", a->mode,
                "which files to write: all (the default), no-overwrite, newer, existing or existing-newer")
      ->transform(OneOf(kModes))
      ->option_text("MODE");
  c->add_flag("--full-path", a->fullPath,
              "keep the stored folders below DIR (an archive with a manifest always keeps its tree)");
  c->add_flag("--no-space-check", a->noSpaceCheck,
              "restore even when the free space of DIR's filesystem is less than the archive needs");
  c->add_flag("--keep-set-id", a->keepSetId,
              "keep the set-user-ID and set-group-ID bits the manifest gives (only when run as root)");
  c->add_flag("--events", a->events,
              "print one tab-separated line per event on standard output instead of a progress bar");
  c->add_flag("--no-decode-ahead", a->noDecodeAhead,
              "read and inflate on one thread, with no decoding ahead on a second one (for measuring)");
  c->callback([a, &status] {
    if (a->noDecodeAhead) SetDecodeAheadByDefault(false);
    status = Extract(*a);
  });
}

}  // namespace arv::cli
