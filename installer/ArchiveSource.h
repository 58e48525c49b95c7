// Where the install run reads the product's archive.
//
// Normally setup.arv beside the program. The single-file installer runs setup
// from a private folder and names, in the environment (kArchiveSectionVariable,
// base/section_stream.h), the stretch of its own file that holds the archive,
// so that a large product is read where it lies instead of being copied out
// first. Without the variable nothing changes.
#pragma once

#include <string>

#include "restore/backup.h"

namespace arv {

// Restores the product into dir: from the section the environment names, else
// from archivePath. Returns what Restore returns; a variable that names no
// section is a raised EArchiveError that quotes it.
bool RestoreProduct(TBackupFile& component, const std::string& archivePath, const std::string& dir);

}  // namespace arv
