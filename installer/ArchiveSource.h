// Where the install run reads the product's archive.
//
// Normally setup.arv beside the program. The single-file installer runs setup
// from a private folder and names, in the environment, the stretch of its own
// file that holds the archive, so that a large product is read where it lies
// instead of being copied out first. Without the variable nothing changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "restore/backup.h"

namespace arv {

// Its value: "OFFSET:LENGTH:PATH", the section's first byte and length in
// bytes and the file's absolute path (which may itself hold colons).
inline constexpr const char* kArchiveSectionVariable = "ARV_SETUP_ARCHIVE";

struct TArchiveSection {
  std::string path;
  std::int64_t offset = 0, length = 0;
};

// Inline: the single-file runner, which links no part of the installer, writes it.
inline std::string FormatArchiveSection(const TArchiveSection& section) {
  return std::to_string(section.offset) + ":" + std::to_string(section.length) + ":" + section.path;
}
// Throws EArchiveError naming the variable when text is not of that form.
TArchiveSection ParseArchiveSection(const std::string& text);

// Restores the product into dir: from the section the environment names, else
// from archivePath. Returns what Restore returns.
bool RestoreProduct(TBackupFile& component, const std::string& archivePath, const std::string& dir);

}  // namespace arv
