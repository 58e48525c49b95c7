// Finding the files to pack and naming them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/item_spool.h"

namespace arv::pack {

using TWarning = std::function<void(const std::string& message)>;
// Told each item as it is found, in packing order.
using TItemSink = std::function<void(TPackItem&& item)>;

// The items under the given paths, in the order they are packed: each path in
// turn, keeping its own last component; a folder first, then what it holds,
// walked depth first with the entries of every folder in byte order of their
// names. Paths given are followed even when they are symbolic links (the user
// named them); inside folders a symbolic link is an item of its own, never
// followed, and anything that is neither a file, a folder nor a link is
// skipped with a warning. Stored names follow pack/stored_name.h in
// Windows-1252; a name the code page cannot hold is stored with "_" in place
// of what it cannot hold, with a warning, and kept exactly in RelativePath.
// Files that are one file under several names in the packed tree (hard
// links) are packed once: the first name in packing order is a file, each
// further one a TItemKind::HardLink naming it. A name of the file outside the
// tree changes nothing. Where the platform does not tell files apart, each
// name is a file of its own.
// Throws EPackError for a path that does not exist, cannot be read or has a
// name a stored name cannot carry.
// The items are handed to add one at a time, as they are found.
void CollectItems(const std::vector<std::string>& paths, const TWarning& warn, const TItemSink& add);
std::vector<TPackItem> CollectItems(const std::vector<std::string>& paths, const TWarning& warn);

// The items inside folder, which is the packed root itself: "app/bin/tool"
// is stored as C:\bin\tool with the relative path "bin/tool". This is how a
// product is packed for its installer, which installs the folder's contents
// into the directory the user chooses.
void CollectFolderContents(const std::string& folder, const TWarning& warn, const TItemSink& add);
std::vector<TPackItem> CollectFolderContents(const std::string& folder, const TWarning& warn);

// The stamp for a modification time. The format holds 1980 to 2107; a time
// outside that range is moved to the nearest end of it, with a warning naming path.
std::int32_t StampForTime(std::time_t mtime, const std::string& path, const TWarning& warn);

// The checks that need every name keep 8 bytes an item, and go over the items
// once more for each hashesPerPass items, so that their memory stays the same
// whatever the number of files.
constexpr std::size_t kHashesPerPass = std::size_t{1} << 20;

// Entries whose name parts (after the last backslash) are equal. The
// installer restores every file by its name part into one folder, so all but
// the last of each group would be overwritten. With hardLinksAsFiles a hard
// link counts as the file of its own that an archive without a manifest holds.
struct TDuplicateNamePart {
  std::string NamePart;
  std::vector<std::string> StoredNames;  // in packing order, two or more
};
std::vector<TDuplicateNamePart> FindDuplicateNameParts(const TItemSource& items, bool hardLinksAsFiles = false,
                                                       std::size_t hashesPerPass = kHashesPerPass);
inline std::vector<TDuplicateNamePart> FindDuplicateNameParts(const std::vector<TPackItem>& items,
                                                              bool hardLinksAsFiles = false) {
  return FindDuplicateNameParts(TItemVector(items), hardLinksAsFiles);
}

// Items whose paths differ only in case (base/paths.h, CaseKey), each pair
// in packing order, at least one of the two not a folder (two such folders
// simply become one). Windows and case-insensitive filesystems hold one of
// them only.
struct TCasePair {
  std::string First, Second;  // relative paths ("/" between components)
};
std::vector<TCasePair> FindCasePairs(const TItemSource& items, std::size_t hashesPerPass = kHashesPerPass);
inline std::vector<TCasePair> FindCasePairs(const std::vector<TPackItem>& items) {
  return FindCasePairs(TItemVector(items));
}

}  // namespace arv::pack
