// One restore of fuzzed volumes under every check the restore targets share.
//
// The volumes are written to base/run/vol and restored into base/run/out;
// base itself holds only a victim file and an empty folder, which plants at
// the targets point to, so that a write that escapes shows as a change
// outside the restore directory. The disk handler acts as a user would: it
// goes on while the volume asked for is there and cancels only when it is
// missing, so a chain that went round would go round for ever, and the run
// watches which volume files are opened.
//
// What must hold: a result or an EBackupError; no descriptor left open;
// nothing changed outside the restore directory, also when a link, a hard
// link, a FIFO or a device stands at a target or is swapped in for the cut
// file at the disk prompt; a skipping run changes nothing; no volume opened
// twice in one run; every disk request is for a volume that is then opened,
// or the run ends; the final progress report comes once, last, with 100.
// `CheckEntries` (`arv list`, `arv test`) reads the same volumes, and a
// restore with full paths that succeeds is an archive it accepts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace arv::fuzz {

// What stands at a target name before the run, or at the cut file's name
// when the disk handler grants a volume.
enum class TPlant : std::uint8_t {
  None,
  SymbolicLink,    // to the victim outside the restore directory
  HardLink,        // to the victim
  Fifo,            // opening it for writing would wait for a reader
  CharDevice,      // the null device: it would swallow the bytes
  Directory,       // a directory where a file is to be made
  DirectoryLink,   // the target's first folder, a link to a folder outside
};
inline constexpr int kPlantKinds = 7;

struct TRestoreCase {
  // File name in the volume folder and bytes; the first is the volume restored.
  std::vector<std::pair<std::string, TBytes>> Volumes;
  bool Skipping = false;     // nothing is to be written
  bool SkipByMode = false;   // skipped by rmExisting (nothing exists) rather than by a handler
  bool FullPath = false;
  TPlant Planted = TPlant::None;
  std::string PlantName;     // the stored name whose target is planted
  TPlant SwapAtPrompt = TPlant::None;  // SymbolicLink or HardLink put in for the cut file
  // No OnNeedDisk: the component asks with its message box, as in the
  // installer, and the user answers it. A disk number that is no number can
  // only go round this way.
  bool Prompt = false;
};

// Restores the case; a broken promise aborts through Fail.
void RestoreChecked(const TRestoreCase& c);

}  // namespace arv::fuzz
