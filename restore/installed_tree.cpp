/*
 * Compares a recorded install with what stands on the disk, and takes it away again. Both jobs
 * turn an item's path into a folder handle and a name through Locate, then look at that name
 * before judging or deleting it. VerifyInstall runs Check over the items in record order and may
 * then walk the tree for extras. UninstallTree sorts the items deepest first, removes files and
 * links, then the folders the install made, then the target. Both read record.Items, so a record
 * loaded with an item callback, which leaves Items empty, gives them nothing to work on.
 */
#include "installed_tree.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "base/digest.h"
#include "base/errors.h"
#include "base/manifest_text.h"
#include "base/paths.h"
#include "base/platform.h"
#include "restore/placement.h"

namespace arv {

namespace {

using platform::TEntryKind;

// Windows keeps no permission bits to compare.
constexpr bool kHasModes = kNativePathStyle != TPathStyle::Windows;

std::string KindName(TEntryKind kind) {
  switch (kind) {
    case TEntryKind::File: return "a file";
    case TEntryKind::Directory: return "a folder";
    case TEntryKind::Link: return "a symbolic link";
    case TEntryKind::Other: return "neither a file, a folder nor a link";
  }
  return {};
}

// A hard link is wanted as a plain file: on the disk it is one, and the record holds a digest for
// it as for any file.
TEntryKind WantedKind(TItemKind kind) {
  return kind == TItemKind::Link ? TEntryKind::Link : kind == TItemKind::Directory ? TEntryKind::Directory
                                                                                   : TEntryKind::File;
}

// Counts separators, so "a" is 0 and "a/b/c" is 2.
std::size_t Depth(const std::string& path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

// An item's place: its folder and its name there, or why it cannot be reached.
struct TPlace {
  // Empty when the folder was not reached; Name is then of no use.
  std::shared_ptr<const platform::TFileHandle> Folder;
  std::string Name;
  bool Missing = false;  // a folder on the way is not there
  std::string Blocked;   // otherwise, what stands in the way
};

// Never throws EBackupError for a folder that cannot be reached. The exception's text goes into
// Blocked first and stays there unless StopOnTheWay finds something standing in the way, so
// callers must test Missing before they read Blocked as an obstacle.
TPlace Locate(TPlacement& placement, const std::string& path) {
  TPlace place;
  try {
    place.Folder = placement.ExistingFolderOf(path, place.Name);
    return place;
  } catch (const EBackupError& e) {
    place.Blocked = e.what();
  }
  // Which folder on the way stopped the walk, for the message.
  if (auto stop = placement.StopOnTheWay(path)) {
    if (!stop->Standing)
      place.Missing = true;
    else
      place.Blocked = KindName(stop->Standing->Kind) + " stands at the folder \"" + EscapeManifestText(stop->Folder) +
                      "\", and nothing is followed through it";
  }
  return place;
}

// The content's digest of the regular file name in folder, and its identity.
std::optional<TDigest> DigestIn(const platform::TFileHandle& folder, const std::string& name,
                                platform::TFileIdentity& identity) {
  // No digest means the file could not be opened or a read failed, and callers treat both as
  // changed content. The identity comes from the open handle, so it belongs to the very file whose
  // bytes are hashed. An empty file ends at the first read and gives the digest of no data.
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFileIn(folder, name, err);
  if (!file) return std::nullopt;
  identity = platform::FileIdentity(file);
  THasher hasher;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    std::int64_t got = platform::ReadFile(file, buffer.data(), buffer.size(), err);
    if (got < 0) return std::nullopt;
    if (got == 0) return hasher.Digest();
    hasher.Update(buffer.data(), static_cast<std::size_t>(got));
  }
}

// Adds at most one finding per item, the first difference met: presence, kind, link target or
// content, then mode. A file with other content is therefore not also reported for its mode. A
// folder that cannot be reached counts as Missing, whatever the cause.
void Check(TPlacement& placement, const TRecordedItem& item,
           std::vector<TFinding>& findings) {
  TPlace place = Locate(placement, item.Path);
  auto status = place.Folder ? platform::EntryStatusIn(*place.Folder, place.Name) : std::nullopt;
  if (!status) {
    findings.push_back({TFindingKind::Missing, item.Path, {}, {}});
    return;
  }
  TEntryKind want = WantedKind(item.Kind);
  if (status->Kind != want) {
    findings.push_back({TFindingKind::Changed, item.Path, KindName(want), KindName(status->Kind)});
    return;
  }
  // Links end here, before the mode comparison.
  if (item.Kind == TItemKind::Link) {
    platform::TErrorCode err = 0;
    std::string points = platform::ReadLinkIn(*place.Folder, place.Name, err);
    if (points != item.LinkTarget) findings.push_back({TFindingKind::Link, item.Path, item.LinkTarget, points});
    return;
  }
  if (want == TEntryKind::File) {
    platform::TFileIdentity identity;
    auto digest = DigestIn(*place.Folder, place.Name, identity);
    if (!digest || !(*digest == item.Digest)) {
      findings.push_back({TFindingKind::Changed, item.Path, {}, {}});
      return;
    }
  }
  // The mask keeps the set-ID and sticky bits as well: 04755 on the disk against a recorded 0755
  // is a finding.
  if (kHasModes && (status->Mode & 07777) != item.Mode)
    findings.push_back({TFindingKind::Mode, item.Path, RecordModeText(item.Mode), RecordModeText(status->Mode)});
}

// What stands below the folder and is not listed; an unlisted folder is
// named once, without what it holds, and no link is followed.
void FindExtras(const platform::TFileHandle& folder, const std::string& relative,
                const std::unordered_set<std::string>& listed, std::vector<TFinding>& findings) {
  // Whole paths are compared. With "a" and "a/b" listed, a stray "a/c/d" is reported as "a/c"
  // alone, since the walk goes down only into listed folders. Names are sorted so that the
  // findings do not depend on the order the system lists them in.
  platform::TErrorCode err = 0;
  auto names = platform::ListDirectoryIn(folder, err);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    if (!listed.count(path)) {
      findings.push_back({TFindingKind::Extra, path, {}, {}});
      continue;
    }
    auto status = platform::EntryStatusIn(folder, name);
    if (!status || status->Kind != TEntryKind::Directory) continue;
    platform::TFileHandle below = platform::OpenSubdirectory(folder, name, false, err);
    if (below) FindExtras(below, path, listed, findings);
  }
}

// Deepest first, so that a folder comes after everything in it.
std::vector<const TRecordedItem*> DeepestFirst(const TInstallRecord& record) {
  std::vector<const TRecordedItem*> order;
  for (const auto& item : record.Items) order.push_back(&item);
  // Example: "a/b/c", "a/b", "d", "a". Equal depths go in reverse name order. The pointers lead
  // into record.Items, so the record must outlive the list.
  std::stable_sort(order.begin(), order.end(), [](const TRecordedItem* a, const TRecordedItem* b) {
    std::size_t da = Depth(a->Path), db = Depth(b->Path);
    return da != db ? da > db : a->Path > b->Path;
  });
  return order;
}

// Deletes only after the entry's kind and its content or link target match the record; whatever
// differs is kept with a reason. A dry run makes the same checks and skips only the deletion.
TRemovalStep RemoveEntry(TPlacement& placement, const TRecordedItem& item, bool dryRun) {
  TPlace place = Locate(placement, item.Path);
  if (!place.Folder) return {place.Missing ? TRemoval::Gone : TRemoval::Kept, item.Path, place.Blocked};
  auto status = platform::EntryStatusIn(*place.Folder, place.Name);
  if (!status) return {TRemoval::Gone, item.Path, {}};
  TEntryKind want = WantedKind(item.Kind);
  if (status->Kind != want) return {TRemoval::Kept, item.Path, KindName(status->Kind) + " stands there now"};
  platform::TErrorCode err = 0;
  if (item.Kind == TItemKind::Link) {
    std::string points = platform::ReadLinkIn(*place.Folder, place.Name, err);
    if (points != item.LinkTarget)
      return {TRemoval::Kept, item.Path, "it points at \"" + EscapeManifestText(points) + "\" now"};
  } else {
    platform::TFileIdentity identity;
    auto digest = DigestIn(*place.Folder, place.Name, identity);
    if (!digest || !(*digest == item.Digest)) return {TRemoval::Kept, item.Path, "it was changed since the install"};
    // The name may have been given to another file while this one was read.
    if (platform::FileIdentityIn(*place.Folder, place.Name) != identity)
      return {TRemoval::Kept, item.Path, "it was replaced while it was checked"};
  }
  if (!dryRun) err = platform::DeleteIn(*place.Folder, place.Name);
  if (err) return {TRemoval::Kept, item.Path, "it cannot be removed: " + platform::ErrorMessage(err)};
  return {TRemoval::Removed, item.Path, {}};
}

TRemovalStep RemoveFolder(TPlacement& placement, const TRecordedItem& item, bool dryRun) {
  TRemovalStep step{TRemoval::Removed, item.Path, {}, true};
  TPlace place = Locate(placement, item.Path);
  if (!place.Folder) return {place.Missing ? TRemoval::Gone : TRemoval::Kept, item.Path, place.Blocked, true};
  auto status = platform::EntryStatusIn(*place.Folder, place.Name);
  if (!status) return {TRemoval::Gone, item.Path, {}, true};
  if (status->Kind != TEntryKind::Directory)
    return {TRemoval::Kept, item.Path, KindName(status->Kind) + " stands at its name, and is not followed", true};
  // Answered before any test for emptiness: in a dry run the folder's contents have not been
  // removed, so such a test would report it as kept.
  if (dryRun) return step;
  // Emptiness is left to the removal itself, not to a listing beforehand, so a file that appears
  // at the last moment still keeps its folder.
  platform::TErrorCode err = platform::RemoveDirectoryIn(*place.Folder, place.Name);
  if (platform::IsNotEmptyError(err)) return {TRemoval::Kept, item.Path, "it is not empty", true};
  if (err) return {TRemoval::Kept, item.Path, "it cannot be removed: " + platform::ErrorMessage(err), true};
  return step;
}

}  // namespace

std::vector<TFinding> VerifyInstall(const TInstallRecord& record, bool extra) {
  std::vector<TFinding> findings;
  // Without a target folder there is nothing to walk, so every item is missing and no placement is
  // made.
  if (!platform::IsDirectory(record.Target)) {
    for (const auto& item : record.Items) findings.push_back({TFindingKind::Missing, item.Path, {}, {}});
    return findings;
  }
  TPlacement placement(record.Target);
  for (const auto& item : record.Items) Check(placement, item, findings);
  if (extra) {
    std::unordered_set<std::string> listed;
    for (const auto& item : record.Items) listed.insert(item.Path);
    platform::TErrorCode err = 0;
    platform::TFileHandle root = platform::OpenDirectory(record.Target, err);
    if (root) FindExtras(root, {}, listed, findings);
  }
  return findings;
}

void UninstallTree(const TInstallRecord& record, bool dryRun, const std::function<void(const TRemovalStep&)>& onStep) {
  auto order = DeepestFirst(record);
  if (!platform::IsDirectory(record.Target)) {
    for (const auto* item : order) onStep({TRemoval::Gone, item->Path, {}, item->Kind == TItemKind::Directory});
    return;
  }
  {
    // One placement serves all files and links. The enclosing braces end it before the first
    // folder is removed.
    TPlacement placement(record.Target);
    for (const auto* item : order)
      if (item->Kind != TItemKind::Directory) onStep(RemoveEntry(placement, *item, dryRun));
  }
  // A placement of its own for each folder, closed before the next: Windows
  // removes no folder that a handle of an earlier walk still holds open.
  for (const auto* item : order)
    if (item->Made) {
      TPlacement placement(record.Target);
      onStep(RemoveFolder(placement, *item, dryRun));
    }
  // A target that stood before the install is left alone, and no step is reported for it.
  if (!record.TargetMade) return;
  if (!dryRun) {
    // Whether this worked is judged by looking for the target afterwards, not by the call's
    // result.
    platform::RemoveEmptyDirectory(record.Target);
    if (platform::EntryStatus(record.Target)) {
      onStep({TRemoval::Kept, {}, "it is not empty", true});
      return;
    }
  }
  onStep({TRemoval::Removed, {}, {}, true});
}

}  // namespace arv
