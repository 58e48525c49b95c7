// An installed tree against its install record: checking it (verify) and
// removing what the install placed (uninstall). Every item is reached as the
// restore places it, through TPlacement, one name at a time from a handle of
// its folder and never through a link: a link planted at a folder's name
// leads neither a check nor a removal out of the target.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "restore/install_record.h"

namespace arv {

enum class TFindingKind {
  Missing,  // nothing stands at the item's place, or only through a link
  Changed,  // another content, or another kind of thing
  Mode,     // other permission bits
  Link,     // a link that points elsewhere
  Extra,    // (asked for) something the install did not bring
};

struct TFinding {
  TFindingKind Kind;
  std::string Path;  // below the target, "/" between components
  std::string Want, Have;  // Mode and Link: what the record says and what stands there
};

// How record's target differs from it, in the record's order, extras last.
std::vector<TFinding> VerifyInstall(const TInstallRecord& record, bool extra);

enum class TRemoval {
  Removed,  // removed (or, in a dry run, would be)
  Kept,     // kept: Why says why
  Gone,     // not there any more
};

struct TRemovalStep {
  TRemoval Result;
  std::string Path;  // below the target; empty for the target folder itself
  std::string Why;
  bool Folder = false;
};

// Removes what record lists, deepest first: a file only while it holds the
// recorded content, a link only while it points where it did, a folder only
// when the install made it and it is empty, and the target folder last on
// the same terms. With dryRun nothing is removed and each step says what
// would be done (a folder the install made is taken for empty). onStep is
// told every step as it is done.
void UninstallTree(const TInstallRecord& record, bool dryRun, const std::function<void(const TRemovalStep&)>& onStep);

}  // namespace arv
