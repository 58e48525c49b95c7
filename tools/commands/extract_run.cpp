// Restoring an archive through the restore component, as the installer does:
// arv extract, and the single file's install without a window.
#include "extract_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>
#include <memory>

#include "restore/archive_cursor.h"
#include "restore/backup.h"
#include "restore/free_space.h"
#include "restore/manifest.h"
#include "restore/install_run.h"
#include "restore/manifest_restore.h"
#include "base/file_services.h"
#include "base/platform.h"
#include "base/printable.h"
#include "terminal.h"

namespace arv::cli {

namespace {

// One line per event on standard output, a field per tab. Names are escaped
// (base/printable.h), so one event is always one line; every write is checked,
// so a line is never lost in silence, and standard output is flushed at the end.
class TEventLines {
 public:
  explicit TEventLines(bool enabled) : FEnabled(enabled) {}
  bool enabled() const { return FEnabled; }
  void Write(const std::string& kind, const std::string& a, const std::string& b = {}, bool two = false) {
    if (!FEnabled || FFailed) return;
    std::string line = kind + "\t" + a + (two ? "\t" + b : "") + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) FFailed = errno ? errno : EIO;
  }
  // False, with why, when a line could not be written.
  bool Finish(std::string& why) {
    if (FEnabled && !FFailed && std::fflush(stdout) != 0) FFailed = errno ? errno : EIO;
    if (FFailed) why = "cannot write the events to standard output: " + platform::ErrorMessage(FFailed);
    return !FFailed;
  }
  bool failed() const { return FFailed != 0; }

 private:
  bool FEnabled;
  int FFailed = 0;
};

struct TExtractRun {
  std::string Writing;       // the file the last progress report named
  std::string LastRestored;  // the last file the component reported complete
  std::int32_t ErrorCode = 0;
  std::string ErrorText;
  bool Ended = false;  // the final progress report came
  std::string MissingVolume;
};

// Asks for the next volume as the installer does, through the component's own
// prompt: on a terminal the user fetches it (the prompt names the path the
// restore will open); without one the restore goes on while the volume is
// there and stops when it is not.
class TExtractHost : public TTerminalHost {
 public:
  TExtractHost(TBackupFile& bf, TExtractRun& run, TEventLines& events, TProgressLine& line)
      : FBackup(bf), FRun(run), FEvents(events), FLine(line) {}
  TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                           TMsgButtons buttons) override {
    if (buttons != TMsgButtons::OkCancel) return TTerminalHost::MessageDialog(text, caption, icon, buttons);
    FEvents.Write("disk", FBackup.DiskText());
    std::fflush(stdout);
    if (StdinIsTerminal()) {
      FLine.Finish();
      return AskForVolume(FBackup.VolumeName(), FBackup.DiskText()) ? TMsgResult::Ok : TMsgResult::Cancel;
    }
    if (FileExists(FBackup.VolumeName())) return TMsgResult::Ok;
    FRun.MissingVolume = FBackup.VolumeName();
    return TMsgResult::Cancel;
  }

 private:
  TBackupFile& FBackup;
  TExtractRun& FRun;
  TEventLines& FEvents;
  TProgressLine& FLine;
};

// Wires the component's events to the terminal: event lines, or a progress line.
void Wire(TBackupFile& bf, TExtractRun& run, TEventLines& events, TProgressLine& line) {
  bf.OnProgress = [&bf, &run, &events, &line](TObject*, std::string file, TPercentage percent, bool& go) {
    if (file.empty()) run.Ended = true;
    else run.Writing = file;
    if (events.enabled())
      events.Write("progress", std::to_string(percent), EventText(file), true);
    else if (!file.empty())
      line.Show(percent, Printable(file), bf.BytesDone(), bf.TotalSize());
    if (Interrupted() || events.failed()) go = false;
  };
  bf.OnFileRestored = [&run, &events](TObject*, std::string& file, std::unique_ptr<TFileStream>&) {
    run.LastRestored = file;
    events.Write("restored", EventText(file));
  };
  bf.OnError = [&run, &events](TObject*, const std::int32_t code, std::string text) {
    run.ErrorCode = code;
    run.ErrorText = text;
    events.Write("error", std::to_string(code), text, true);
  };
}

// Where the files restored so far are.
std::string Restored(const std::string& dir) {
  return std::string("the files restored so far are ") + (dir.empty() ? "at their stored paths" : "in \"" + dir + "\"");
}

// The file a stop or a missing volume cut: a file takes its name only once
// complete, so no part of it is there.
std::string CutFile(const std::string& path) {
  return "\"" + path + "\" was not written";
}

// What a stop left, said with the folder it is about and the file it cut.
std::string StopMessage(const TExtractRun& run, const std::string& dir) {
  std::string by = InterruptSignal() == SIGINT ? "stopped by Ctrl-C"
                   : Interrupted()               ? "stopped by SIGTERM"
                                                 : "the restore was stopped";
  std::string message = by + " before its end: " + Restored(dir);
  if (!run.Writing.empty() && run.Writing != run.LastRestored)
    return message + "; " + CutFile(run.Writing) + ", and the files after it are missing";
  return message + "; the files after them are missing";
}


// A shell pattern as fnmatch reads it with FNM_NOESCAPE: "*" any run of
// characters ("/" and "\\" included), "?" any one, "[...]" one of a set or
// range ("[!...]" none of them); a backslash is itself, since stored names
// hold them. Written here because Windows has no fnmatch.
bool MatchesPattern(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  auto matchOne = [&](std::size_t& at, char c) {  // at: the pattern position of one element; moved past it
    if (pattern[at] == '?') return ++at, true;
    if (pattern[at] != '[') return pattern[at++] == c;
    std::size_t close = pattern.find(']', at + 2);
    if (close == std::string_view::npos) return pattern[at++] == c;  // a lone "[" is itself
    bool negate = pattern[at + 1] == '!', found = false;
    for (std::size_t k = at + 1 + negate; k < close; ++k) {
      if (k + 2 < close && pattern[k + 1] == '-') {
        found = found || (pattern[k] <= c && c <= pattern[k + 2]);
        k += 2;
      } else {
        found = found || pattern[k] == c;
      }
    }
    at = close + 1;
    return found != negate;
  };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    std::size_t next = p;
    if (p < pattern.size() && matchOne(next, text[t])) {
      p = next;
      ++t;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The word a dry run prints for what the restore would do, and why.
std::pair<std::string, std::string> PlanWords(const TPlannedFile& file, TRestoreMode mode) {
  if (!file.Action) return {"refuse", file.Refusal};
  switch (*file.Action) {
    case TRestoreAction::Create: return {"create", "nothing stands there"};
    case TRestoreAction::Replace:
      return {"replace", mode == TRestoreMode::rmAll     ? "every file is restored"
                         : mode == TRestoreMode::rmExisting ? "a file stands there"
                                                            : "the file there is older"};
    case TRestoreAction::KeepNewer: return {"keep", "the file there is as new or newer"};
    case TRestoreAction::KeepExisting: return {"keep", "a file stands there, and no-overwrite writes over none"};
    case TRestoreAction::SkipMissing:
      return {"skip", "nothing stands there, and only files that exist are restored"};
  }
  return {};
}

// Says which patterns matched no item, as tar does; false when one did not.
bool EveryPatternMatched(const TExtractArgs& a, const std::vector<bool>& matched) {
  for (std::size_t i = 0; i < a.Patterns.size(); ++i)
    if (!matched[i]) Say("no item of the archive matches \"" + a.Patterns[i] + "\"");
  return std::find(matched.begin(), matched.end(), false) == matched.end();
}

// What the restore would do to every file, one line each, writing nothing.
int DryRun(const TInstallRun& install, const TExtractArgs& a, TEventLines& events, const std::vector<bool>& matched) {
  for (const auto& file : install.Tree().Plan(a.Archive, a.Dir)) {
    auto [word, why] = PlanWords(file, a.Mode);
    std::string linkOf = events.enabled() ? EventText(file.HardLinkOf) : Printable(file.HardLinkOf);
    if (!file.HardLinkOf.empty()) why += ", as a hard link of " + linkOf;
    if (events.enabled())
      events.Write(word, EventText(file.Path), why, true);
    else
      std::printf("%-8s %s: %s\n", word.c_str(), Printable(file.Path).c_str(), why.c_str());
  }
  std::string why;
  if (!events.Finish(why)) {
    Say(why);
    return kExitIncomplete;
  }
  return EveryPatternMatched(a, matched) ? kExitOk : kExitIncomplete;
}

}  // namespace

int Extract(const TExtractArgs& a) {
  if (!a.Source && !FileExists(a.Archive)) {
    Say("no archive at " + a.Archive);
    return kExitIncomplete;
  }
  TBackupFile bf;
  const std::string archive = a.Source ? ":STREAM" : a.Archive;
  if (a.Source) bf.SetSourceStream(a.Source);
  bf.SetRestoreMode(a.Mode);
  bf.SetRestoreFullPath(a.FullPath);
  // The handlers below print, and look at nothing on the disk. Event lines
  // are for programs, which may take a "restored" line for a file that
  // stands: there each file has its name before the next event.
  bf.NamesBehind = !a.Events;
  TExtractRun run;
  TEventLines events(a.Events);
  TProgressLine line(!a.Events && !a.Quiet && StderrIsTerminal());
  TExtractHost host(bf, run, events, line);
  TScopedHost scoped(host);
  Wire(bf, run, events, line);
  InstallInterruptHandler();
  TInstallOutcome outcome;
  std::vector<bool> matched(a.Patterns.size());
  try {
    auto manifest = a.Source ? ReadManifest(*a.Source) : ReadManifest(a.Archive);
    if (a.Source) a.Source->Seek(0, TSeekOrigin::Beginning);
    if (manifest && !manifest->PassedOver.empty()) Say("warning: " + manifest->PassedOver);
    std::function<bool(const std::string&)> select;
    if (!a.Patterns.empty())
      select = [&a, &matched](const std::string& name) {
        bool any = false;
        for (std::size_t i = 0; i < a.Patterns.size(); ++i)
          if (MatchesPattern(a.Patterns[i], name)) any = matched[i] = true;
        return any;
      };
    TInstallRun install(bf, std::move(manifest),
                        {.KeepSetId = a.KeepSetId,
                         .OnWarning = [](const std::string& message) { Say("warning: " + message); },
                         .Select = select,
                         .StopRequested = [] { return Interrupted(); },
                         .Record = !a.NoRecord});
    if (a.DryRun) return DryRun(install, a, events, matched);
    if (!a.NoSpaceCheck)
      if (auto refused = install.CheckRoom(a.Dir)) {
        Say(refused->ReadOnly ? "\"" + a.Dir + "\" is on a read-only filesystem: nothing can be restored there."
                              : refused->Shortage->Message() + " Nothing was written; --no-space-check restores all the same.");
        return kExitIncomplete;
      }
    outcome = install.Run(archive, a.Dir);
  } catch (const EBackupError& e) {
    // The manifest itself is damaged, or refused before anything is written.
    outcome.Raised = true;
    outcome.Reason = e.what();
  }
  line.Finish();
  if (outcome.Raised) {
    Say(outcome.Reason);
    return kExitFailure;
  }
  std::string why;
  if (!events.Finish(why)) {
    Say(why);
    return kExitFailure;
  }
  switch (outcome.Ending) {
    case TInstallEnding::Complete:
      return EveryPatternMatched(a, matched) ? kExitOk : kExitIncomplete;
    case TInstallEnding::NoArchive:
      Say("no archive at " + a.Archive);
      return kExitIncomplete;
    case TInstallEnding::Failed:
    case TInstallEnding::TooLittleSpace:
      if (outcome.ErrorCode != 0) {
        std::string message =
            "the restore stopped with error " + std::to_string(outcome.ErrorCode) + ": " + run.ErrorText;
        // The detail names the file (or the directory) and the reason.
        if (!outcome.Reason.empty()) message += " (" + outcome.Reason + ")";
        Say(message);
      } else {
        Say("every file was restored, but the tree is not complete: " + outcome.Reason);
      }
      return kExitIncomplete;
    case TInstallEnding::Stopped:
      break;
  }
  if (!run.MissingVolume.empty()) {
    std::string message = "the next volume is missing: " + run.MissingVolume + "; " + Restored(a.Dir);
    if (!run.Writing.empty()) message += "; " + CutFile(run.Writing) + ", since it goes on in that volume";
    Say(message);
  } else {
    Say(StopMessage(run, a.Dir));
  }
  // As tar, unzip and 7z end on a signal: 128 + its number (130 for Ctrl-C).
  return Interrupted() ? 128 + InterruptSignal() : kExitIncomplete;
}


}  // namespace arv::cli
