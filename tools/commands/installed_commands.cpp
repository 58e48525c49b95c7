/*
 * Checks or removes an installed folder by the record its install left. Both commands fetch the
 * record through one lookup, which gives nothing when there is no record or it names another
 * folder, and then they end with kExitFailure. Otherwise VerifyInstall or UninstallTree does the
 * work, and the code here turns each finding or step into a line on standard output, while
 * summaries go to standard error. Output is flushed before the exit status is chosen, so a failed
 * flush gives kExitFailure.
 */
#include "installed_commands.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "base/paths.h"
#include "base/platform.h"
#include "base/printable.h"
#include "restore/install_record.h"
#include "restore/installed_tree.h"
#include "terminal.h"

namespace arv::cli {

namespace {

// The record of dir, or nothing after saying why there is none.
std::optional<TInstallRecord> RecordOf(const std::string& dir, const TRecordStore& store) {
  // The same string is the lookup key and the value the loaded record must name, so the check
  // below compares with it and not with dir.
  std::string target = RecordTarget(dir);
  auto record = store.Load(target);
  if (!record) Say("no install record for \"" + target + "\" (looked for " + store.PathFor(target) + ")");
  // Only the folder asked about is ever checked or emptied, whatever the record's text says.
  if (record && record->Target != target) {
    Say("the install record " + store.PathFor(target) + " names another folder, \"" + record->Target +
        "\": it is not used");
    return std::nullopt;
  }
  // Still empty when nothing was loaded, so callers test it before use.
  return record;
}

const char* Word(TFindingKind kind) {
  switch (kind) {
    case TFindingKind::Missing: return "missing";
    case TFindingKind::Changed: return "changed";
    case TFindingKind::Mode: return "mode";
    case TFindingKind::Link: return "link";
    case TFindingKind::Extra: return "extra";
  }
  return "";
}

std::string Line(const TFinding& finding, bool events) {
  std::string word = Word(finding.Kind);
  if (events) {
    // Mode and Link lines carry two more fields, wanted then found, so a reader of events meets
    // lines of two or four fields.
    std::string line = word + "\t" + EventText(finding.Path);
    if (finding.Kind == TFindingKind::Mode || finding.Kind == TFindingKind::Link)
      line += "\t" + EventText(finding.Want) + "\t" + EventText(finding.Have);
    return line;
  }
  // Pads the word to nine columns: "mode" gets five blanks, "missing" two. A word longer than nine
  // would wrap the unsigned subtraction to a huge count.
  std::string line = word + std::string(9 - word.size(), ' ') + Printable(finding.Path);
  if (finding.Kind == TFindingKind::Mode) line += ": " + finding.Want + " when installed, " + finding.Have + " now";
  if (finding.Kind == TFindingKind::Link)
    line += ": points at \"" + Printable(finding.Have) + "\", installed pointing at \"" + Printable(finding.Want) + "\"";
  // A changed item may come without a wanted value; its line then ends after the path.
  if (finding.Kind == TFindingKind::Changed && !finding.Want.empty())
    line += ": " + finding.Have + " where the install placed " + finding.Want;
  return line;
}

// Every line of output checked, so that a listing is never cut in silence.
bool Print(const std::string& line) {
  std::string text = line + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

bool Flushed() {
  if (std::fflush(stdout) == 0) return true;
  // EIO stands in when errno is 0, so that the message still names an error.
  Say("cannot write to standard output: " + platform::ErrorMessage(errno ? errno : EIO));
  return false;
}

}  // namespace

int VerifyInstalled(const std::string& dir, bool extra, bool events) {
  TRecordStore store;
  auto record = RecordOf(dir, store);
  if (!record) return kExitFailure;
  auto findings = VerifyInstall(*record, extra);
  for (const auto& finding : findings) Print(Line(finding, events));
  if (!Flushed()) return kExitFailure;
  // Said with events too, and without effect on the status, which depends on the findings alone.
  if (record->Outcome != "complete")
    Say("the install into \"" + record->Target + "\" did not complete: its record says \"" + record->Outcome + "\"");
  if (!events) {
    if (findings.empty())
      Say("\"" + record->Target + "\" matches its install record (" + std::to_string(record->Items.size()) + " items)");
    else
      Say("\"" + record->Target + "\" differs from its install record in " + std::to_string(findings.size()) +
          (findings.size() == 1 ? " place" : " places"));
  }
  return findings.empty() ? kExitOk : kExitIncomplete;
}

int UninstallInstalled(const std::string& dir, bool dryRun) {
  TRecordStore store;
  auto record = RecordOf(dir, store);
  if (!record) return kExitFailure;
  std::size_t removed = 0, kept = 0;
  // An item already gone is printed but not counted as kept, so it does not turn kExitOk into
  // kExitIncomplete.
  UninstallTree(*record, dryRun, [&](const TRemovalStep& step) {
    // Items are named as the manifest names them; the install folder as the system does.
    std::string path = step.Path.empty() ? record->Target : step.Path;
    if (step.Folder) path += step.Path.empty() ? Separator() : '/';
    switch (step.Result) {
      case TRemoval::Removed:
        ++removed;
        Print(std::string(dryRun ? "would remove " : "removed  ") + Printable(path));
        break;
      case TRemoval::Kept:
        ++kept;
        Print(std::string(dryRun ? "would keep " : "kept     ") + Printable(path) + ": " + Printable(step.Why));
        break;
      case TRemoval::Gone:
        Print("gone     " + Printable(path) + (step.Why.empty() ? "" : ": " + Printable(step.Why)));
        break;
    }
  });
  if (!Flushed()) return kExitFailure;
  // A dry run leaves the record, which the real run needs to find the items.
  if (!dryRun) store.Remove(record->Target);
  if (kept)
    Say(std::to_string(kept) + (kept == 1 ? " item" : " items") + (dryRun ? " would be" : kept == 1 ? " was" : " were") +
        " kept: each is named above with why");
  return kept ? kExitIncomplete : kExitOk;
}

}  // namespace arv::cli
