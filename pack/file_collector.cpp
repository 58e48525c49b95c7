#include "pack/file_collector.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "pack/pack_error.h"
#include "pack/stored_name.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stamp.h"
#include "base/text_encoding.h"

namespace arv::pack {

namespace {

// The high half is the date, with years since 1980 in 7 bits, the month in 4 and the day in 5:
// 0x0021 is year 0, month 1, day 1.
constexpr std::int32_t kEarliestStamp = 0x00210000;                           // 1980-01-01 00:00:00
// Year 127 sets the top bit, so the latest stamp is a negative number; stamps from 2044 on sort
// before earlier ones when compared as signed integers.
constexpr std::int32_t kLatestStamp = static_cast<std::int32_t>(0xFF9FBF7Du);  // 2107-12-31 23:59:58

struct TWalk {
  const TWarning& Warn;
  const TItemSink& Add;
  // Each file with further names, by its identity, and the first of them packed.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> FirstNames;
};

EPackError Failure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  return EPackError(what + " \"" + path + "\". " + platform::ErrorMessage(err));
}

// Joins without a leading slash: demo, docs and a.txt give "demo/docs/a.txt", and no components
// give an empty path.
std::string RelativePath(const std::vector<std::string>& components) {
  std::string path;
  for (const auto& component : components) path += (path.empty() ? "" : "/") + component;
  return path;
}

void AddItem(TWalk& walk, const std::string& path, const platform::TEntryStatus& st,
             const std::vector<std::string>& components) {
  TPackItem item;
  auto stored = Utf8ToWindows1252(StoredName(components), '_');
  // Only files have entries of their own; a folder is named again by each of them.
  if (walk.Warn && st.Kind == platform::TEntryKind::File) {
    std::string reason;
    for (const auto& component : components)
      if (reason.empty()) reason = StandInReason(component);
    if (!reason.empty())
      walk.Warn("The name \"" + path + "\" holds " + reason + ": its entry is named \"" +
                Windows1252ToUtf8(stored.Bytes) + "\"; only the archive's manifest keeps the exact name");
    else if (!stored.Exact)
      walk.Warn("The name \"" + path + "\" cannot be written in Windows-1252: its entry is named \"" +
                Windows1252ToUtf8(stored.Bytes) + "\"; only the archive's manifest keeps the exact name");
  }
  // An ordinary name here, but one that Windows would not take for a file.
  std::string hazard = st.Kind == platform::TEntryKind::File ? WindowsNameHazard(stored.Bytes, true) : "";
  if (!hazard.empty() && walk.Warn)
    walk.Warn("\"" + path + "\" is stored as \"" + Windows1252ToUtf8(stored.Bytes) +
              "\", which the Windows build refuses to restore: " + hazard);
  item.StoredName = std::move(stored.Bytes);
  item.SourcePath = path;
  item.Stamp = StampForTime(st.ModifiedTime, path, walk.Warn);
  item.Time = st.Modified();
  item.Kind = st.Kind == platform::TEntryKind::Directory ? TItemKind::Directory
              : st.Kind == platform::TEntryKind::Link    ? TItemKind::Link
                                                         : TItemKind::File;
  item.Size = item.Kind == TItemKind::File ? st.Size : 0;
  item.Mode = st.Mode & 07777;
  item.RelativePath = RelativePath(components);
  if (item.Kind == TItemKind::File && st.Links > 1 && (st.Device != 0 || st.Node != 0))
    item.Shared = platform::TFileIdentity{st.Device, st.Node};
  if (item.Kind == TItemKind::Link) {
    platform::TErrorCode err = 0;
    item.LinkTarget = platform::ReadLink(path, err);
    if (err) throw Failure("Cannot read the symbolic link", path, err);
  }
  // Every further name of a file packed already becomes a hard link of the
  // first: its content is stored, and read, once.
  if (item.Shared) {
    auto [first, added] = walk.FirstNames.try_emplace({item.Shared->Device, item.Shared->Node}, item.RelativePath);
    // A file given twice on the command line is one item, not a link of itself.
    if (!added && first->second != item.RelativePath) {
      item.Kind = TItemKind::HardLink;
      item.LinkTarget = first->second;
    }
  }
  walk.Add(std::move(item));
}

// Adds each folder ahead of its contents. On entry components names the folder itself, and each
// push is undone before the next name, so siblings start from the same stack.
void WalkFolder(TWalk& walk, const std::string& folder, std::vector<std::string>& components) {
  platform::TErrorCode err = 0;
  std::vector<std::string> names = platform::ListDirectory(folder, err);
  if (err) throw Failure("Cannot read folder", folder, err);
  // Fixes the order whatever the directory listing returns. The comparison is by character code,
  // so "B" comes before "a".
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string path = ChildPath(folder, name);
    auto st = platform::EntryStatus(path, false, err);
    if (!st) throw Failure("Cannot read", path, err);
    // Skipped ahead of the name check and the push, so such an entry leaves no item and its name
    // is not examined.
    if (st->Kind == platform::TEntryKind::Other) {
      if (walk.Warn) walk.Warn("Skipping \"" + path + "\": not a regular file, folder or symbolic link");
      continue;
    }
    CheckHostComponent(name, path);
    components.push_back(name);
    AddItem(walk, path, *st, components);
    // Only real folders are entered; an entry reported as a link stays a single item, so a link
    // back to a parent cannot make the walk endless.
    if (st->Kind == platform::TEntryKind::Directory) WalkFolder(walk, path, components);
    components.pop_back();
  }
}

// The last component of a path as given: "examples/demo/" and
// "examples/demo/." both name demo; "/" and "C:\" name nothing.
std::vector<std::string> RootComponents(const std::string& path) {
  platform::TErrorCode err = 0;
  std::string full = platform::FullPath(path, err);
  if (full.empty()) throw Failure("Cannot resolve", path, err);
  // With no separator find_last_of gives npos, and adding 1 wraps to 0, which takes the whole
  // string. A path ending in a separator gives an empty name.
  std::string name = full.substr(full.find_last_of(kNativePathStyle == TPathStyle::Windows ? "\\/:" : "/") + 1);
  if (name.empty()) return {};
  CheckHostComponent(name, path);
  return {name};
}

}  // namespace

// Returns the exact stamp where the format can hold the time, otherwise the nearer end of its
// range, whether or not there is a callback to warn.
std::int32_t StampForTime(std::time_t mtime, const std::string& path, const TWarning& warn) {
  if (auto stamp = DateTimeToFileDate(mtime)) return *stamp;
  auto local = platform::LocalTime(mtime);
  // The local year decides where there is one: a time in 1975 is positive yet early. If the time
  // cannot be converted at all, its sign is the only guide left.
  bool early = !local ? mtime < 0 : local->tm_year + 1900 < 1980;
  if (warn)
    warn("The modification time of \"" + path + "\" lies " + (early ? "before 1980" : "after 2107") +
         "; its entry's stamp is " + (early ? "1 January 1980, 00:00:00" : "31 December 2107, 23:59:58") +
         ", and only an archive with a manifest keeps the exact time");
  return early ? kEarliestStamp : kLatestStamp;
}

void CollectItems(const std::vector<std::string>& paths, const TWarning& warn, const TItemSink& add) {
  TWalk walk{warn, add, {}};
  for (const auto& path : paths) {
    platform::TErrorCode err = 0;
    auto st = platform::EntryStatus(path, true, err);
    if (!st) throw Failure("Cannot pack", path, err);
    std::vector<std::string> components = RootComponents(path);
    bool isDir = st->Kind == platform::TEntryKind::Directory;
    if ((!isDir && st->Kind != platform::TEntryKind::File) || (!isDir && components.empty()))
      throw EPackError("Cannot pack \"" + path + "\": not a regular file or folder");
    // "/" has no name to keep: its contents stand at the root.
    if (!components.empty()) AddItem(walk, path, *st, components);
    if (isDir) WalkFolder(walk, path, components);
  }
}

std::vector<TPackItem> CollectItems(const std::vector<std::string>& paths, const TWarning& warn) {
  std::vector<TPackItem> items;
  CollectItems(paths, warn, [&items](TPackItem&& item) { items.push_back(std::move(item)); });
  return items;
}

void CollectFolderContents(const std::string& folder, const TWarning& warn, const TItemSink& add) {
  platform::TErrorCode err = 0;
  auto st = platform::EntryStatus(folder, true, err);
  if (!st) throw Failure("Cannot pack", folder, err);
  if (st->Kind != platform::TEntryKind::Directory) throw EPackError("Cannot pack \"" + folder + "\": not a folder");
  TWalk walk{warn, add, {}};
  std::vector<std::string> components;
  WalkFolder(walk, folder, components);
}

std::vector<TPackItem> CollectFolderContents(const std::string& folder, const TWarning& warn) {
  std::vector<TPackItem> items;
  CollectFolderContents(folder, warn, [&items](TPackItem&& item) { items.push_back(std::move(item)); });
  return items;
}

namespace {

// Where a check needs every name of a product, it keeps the hash of each
// item's name (8 bytes) rather than the name, and looks again, by name, only
// at the items whose hashes meet another's. A product of more names than a
// pass holds is gone over once for each share of the hashes.
std::size_t HashOf(const std::string& key) { return std::hash<std::string>{}(key); }

// The hashes of the items' keys (nothing for an item that has none) that
// stand more than once, in order.
std::vector<std::size_t> SharedHashes(const TItemSource& items, std::size_t perPass,
                                      const std::function<std::optional<std::string>(const TPackItem&)>& key) {
  perPass = std::max<std::size_t>(perPass, 1);
  const std::size_t passes = std::max<std::size_t>(1, (items.Size() + perPass - 1) / perPass);
  std::vector<std::size_t> shared, hashes;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    hashes.clear();
    items.ForEach([&](std::size_t, const TPackItem& item) {
      auto k = key(item);
      if (!k) return;
      std::size_t hash = HashOf(*k);
      if (hash % passes == pass) hashes.push_back(hash);
    });
    std::sort(hashes.begin(), hashes.end());
    for (std::size_t i = 1; i < hashes.size(); ++i)
      if (hashes[i - 1] == hashes[i] && (shared.empty() || shared.back() != hashes[i])) shared.push_back(hashes[i]);
  }
  std::sort(shared.begin(), shared.end());
  return shared;
}

bool Among(const std::vector<std::size_t>& sorted, std::size_t hash) {
  return std::binary_search(sorted.begin(), sorted.end(), hash);
}

}  // namespace

std::vector<TDuplicateNamePart> FindDuplicateNameParts(const TItemSource& items, bool hardLinksAsFiles,
                                                       std::size_t hashesPerPass) {
  const std::vector<std::size_t> shared =
      SharedHashes(items, hashesPerPass, [&](const TPackItem& item) -> std::optional<std::string> {
        if (!HasEntry(item, hardLinksAsFiles)) return std::nullopt;
        return FileNamePart(item.StoredName);
      });
  if (shared.empty()) return {};
  // Groups in the order their name parts first come, each one's names in packing order.
  std::unordered_map<std::string, std::size_t> group;
  std::vector<TDuplicateNamePart> groups;
  items.ForEach([&](std::size_t, const TPackItem& item) {
    if (!HasEntry(item, hardLinksAsFiles)) return;
    std::string part = FileNamePart(item.StoredName);
    if (!Among(shared, HashOf(part))) return;
    auto [it, added] = group.try_emplace(part, groups.size());
    if (added) groups.push_back({std::move(part), {}});
    groups[it->second].StoredNames.push_back(item.StoredName);
  });
  std::erase_if(groups, [](const TDuplicateNamePart& d) { return d.StoredNames.size() < 2; });
  return groups;
}

std::vector<TCasePair> FindCasePairs(const TItemSource& items, std::size_t hashesPerPass) {
  const std::vector<std::size_t> shared = SharedHashes(
      items, hashesPerPass, [](const TPackItem& item) -> std::optional<std::string> { return CaseKey(item.RelativePath); });
  if (shared.empty()) return {};
  struct TFirst {
    std::string Path;
    bool Directory;
  };
  std::unordered_map<std::string, TFirst> first;  // a path's case key, and the first item with it
  std::vector<TCasePair> pairs;
  items.ForEach([&](std::size_t, const TPackItem& item) {
    std::string key = CaseKey(item.RelativePath);
    if (!Among(shared, HashOf(key))) return;
    bool directory = item.Kind == TItemKind::Directory;
    auto [it, added] = first.try_emplace(std::move(key), TFirst{item.RelativePath, directory});
    const TFirst& earlier = it->second;
    if (added || earlier.Path == item.RelativePath) return;
    if (earlier.Directory && directory) return;
    pairs.push_back({earlier.Path, item.RelativePath});
  });
  return pairs;
}

}  // namespace arv::pack
