// Finding the files to pack and naming them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace arv::pack {

using TWarning = std::function<void(const std::string& message)>;

// The files under the given paths, in the order they are packed: each path in
// turn; a folder walked depth first with the entries of every folder in byte
// order of their names. Paths given are followed even when they are symbolic
// links (the user named them); inside folders, symbolic links and anything
// else that is not a regular file or a folder are skipped with a warning.
// Empty folders add nothing: the format has no folder entries. Stored names
// follow pack/stored_name.h. Throws EPackError for a path that does not exist,
// cannot be read or has a name a stored name cannot carry.
std::vector<TPackItem> CollectItems(const std::vector<std::string>& paths, const TWarning& warn);

// The stamp for a modification time. The format holds 1980 to 2107; a time
// outside that range is moved to the nearest end of it, with a warning naming path.
std::int32_t StampForTime(std::time_t mtime, const std::string& path, const TWarning& warn);

// Entries whose name parts (after the last backslash) are equal. The
// installer restores every file by its name part into one folder, so all but
// the last of each group would be overwritten.
struct TDuplicateNamePart {
  std::string NamePart;
  std::vector<std::string> StoredNames;  // in packing order, two or more
};
std::vector<TDuplicateNamePart> FindDuplicateNameParts(const std::vector<TPackItem>& items);

}  // namespace arv::pack
