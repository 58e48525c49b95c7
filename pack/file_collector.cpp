#include "pack/file_collector.h"

#include <algorithm>
#include <map>

#include "pack/pack_error.h"
#include "pack/stored_name.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stamp.h"

namespace arv::pack {

namespace {

constexpr std::int32_t kEarliestStamp = 0x00210000;                           // 1980-01-01 00:00:00
constexpr std::int32_t kLatestStamp = static_cast<std::int32_t>(0xFF9FBF7Du);  // 2107-12-31 23:59:58

struct TWalk {
  const TWarning& warn;
  std::vector<TPackItem>& items;
};

EPackError Failure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  return EPackError(what + " \"" + path + "\". " + platform::ErrorMessage(err));
}

void AddFile(TWalk& walk, const std::string& path, const platform::TEntryStatus& st,
             const std::vector<std::string>& components) {
  std::string stored = StoredName(components);
  // An ordinary name here, but one that Windows would not take for a file.
  std::string hazard = WindowsNameHazard(stored, true);
  if (!hazard.empty() && walk.warn)
    walk.warn("\"" + path + "\" is stored as \"" + stored + "\", which the Windows build refuses to restore: " +
              hazard);
  walk.items.push_back({stored, path, StampForTime(st.ModifiedTime, path, walk.warn), st.Size});
}

void WalkFolder(TWalk& walk, const std::string& folder, std::vector<std::string>& components) {
  platform::TErrorCode err = 0;
  std::vector<std::string> names = platform::ListDirectory(folder, err);
  if (err) throw Failure("Cannot read folder", folder, err);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string path = ChildPath(folder, name);
    auto st = platform::EntryStatus(path, false, err);
    if (!st) throw Failure("Cannot read", path, err);
    if (st->Kind == platform::TEntryKind::Link) {
      if (walk.warn) walk.warn("Skipping the symbolic link \"" + path + "\"");
      continue;
    }
    bool isDir = st->Kind == platform::TEntryKind::Directory;
    if (!isDir && st->Kind != platform::TEntryKind::File) {
      if (walk.warn) walk.warn("Skipping \"" + path + "\": not a regular file or folder");
      continue;
    }
    CheckHostComponent(name, path);
    components.push_back(name);
    if (isDir)
      WalkFolder(walk, path, components);
    else
      AddFile(walk, path, *st, components);
    components.pop_back();
  }
}

// The last component of a path as given: "examples/demo/" and
// "examples/demo/." both name demo; "/" and "C:\" name nothing.
std::vector<std::string> RootComponents(const std::string& path) {
  platform::TErrorCode err = 0;
  std::string full = platform::FullPath(path, err);
  if (full.empty()) throw Failure("Cannot resolve", path, err);
  std::string name = full.substr(full.find_last_of(kNativePathStyle == TPathStyle::Windows ? "\\/:" : "/") + 1);
  if (name.empty()) return {};
  CheckHostComponent(name, path);
  return {name};
}

}  // namespace

std::int32_t StampForTime(std::time_t mtime, const std::string& path, const TWarning& warn) {
  if (auto stamp = DateTimeToFileDate(mtime)) return *stamp;
  auto local = platform::LocalTime(mtime);
  bool early = !local ? mtime < 0 : local->tm_year + 1900 < 1980;
  if (warn)
    warn("The modification time of \"" + path + "\" lies " + (early ? "before 1980" : "after 2107") +
         "; it is stored as " + (early ? "1 January 1980, 00:00:00" : "31 December 2107, 23:59:58"));
  return early ? kEarliestStamp : kLatestStamp;
}

std::vector<TPackItem> CollectItems(const std::vector<std::string>& paths, const TWarning& warn) {
  std::vector<TPackItem> items;
  TWalk walk{warn, items};
  for (const auto& path : paths) {
    platform::TErrorCode err = 0;
    auto st = platform::EntryStatus(path, true, err);
    if (!st) throw Failure("Cannot pack", path, err);
    std::vector<std::string> components = RootComponents(path);
    if (st->Kind == platform::TEntryKind::Directory)
      WalkFolder(walk, path, components);
    else if (st->Kind == platform::TEntryKind::File && !components.empty())
      AddFile(walk, path, *st, components);
    else
      throw EPackError("Cannot pack \"" + path + "\": not a regular file or folder");
  }
  return items;
}

std::vector<TDuplicateNamePart> FindDuplicateNameParts(const std::vector<TPackItem>& items) {
  std::map<std::string, std::vector<std::string>> byPart;
  std::vector<std::string> order;
  for (const auto& item : items) {
    auto& names = byPart[NamePart(item.StoredName)];
    if (names.empty()) order.push_back(NamePart(item.StoredName));
    names.push_back(item.StoredName);
  }
  std::vector<TDuplicateNamePart> duplicates;
  for (const auto& part : order)
    if (byPart[part].size() > 1) duplicates.push_back({part, byPart[part]});
  return duplicates;
}

}  // namespace arv::pack
