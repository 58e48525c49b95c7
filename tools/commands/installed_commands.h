// Checking and removing an installed product by its install record, shown
// on a terminal: what arv verify and arv uninstall run, and the single
// file's --verify and --uninstall.
#pragma once

#include <string>

#include "exit_status.h"

namespace arv::cli {

// Compares the tree in dir with its install record, one line per
// difference (one tab-separated line with events). kExitOk when it matches,
// kExitIncomplete when it does not, kExitFailure without a record.
int VerifyInstalled(const std::string& dir, bool extra, bool events);

// Removes what the install into dir placed and still holds what it placed,
// then its folders once empty, and the record; dryRun removes nothing.
// kExitOk when every listed item is gone, kExitIncomplete when some were
// kept (each named), kExitFailure without a record.
int UninstallInstalled(const std::string& dir, bool dryRun);

}  // namespace arv::cli
