#include "manifest_restore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/digest.h"
#include "base/manifest_text.h"
#include "base/file_services.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stamp.h"
#include "restore/archive_check.h"
#include "restore/host.h"

namespace arv {

namespace {

using platform::TEntryKind;

// The caller's handlers, put back however the restore ends.
class THandlers {
 public:
  explicit THandlers(TBackupFile& component)
      : FComponent(component),
        FRestoreFile(component.OnRestoreFile),
        FProgress(component.OnProgress),
        FDataWritten(component.OnDataWritten),
        FFileComplete(component.OnFileComplete),
        FPredict(component.PredictFile),
        FPlacement(component.Placement()) {}
  ~THandlers() {
    FComponent.SetPlacement(FPlacement);
    FComponent.PredictFile = std::move(FPredict);
    FComponent.OnFileComplete = std::move(FFileComplete);
    FComponent.OnRestoreFile = std::move(FRestoreFile);
    FComponent.OnProgress = std::move(FProgress);
    FComponent.OnDataWritten = std::move(FDataWritten);
  }
  THandlers(const THandlers&) = delete;
  THandlers& operator=(const THandlers&) = delete;
  const TRestoreFileEvent& RestoreFile() const { return FRestoreFile; }
  const TProgressEvent& Progress() const { return FProgress; }
  const TDataWrittenEvent& DataWritten() const { return FDataWritten; }

 private:
  TBackupFile& FComponent;
  TRestoreFileEvent FRestoreFile;
  TProgressEvent FProgress;
  TDataWrittenEvent FDataWritten;
  std::function<void(const std::string&)> FFileComplete;
  TFilesAhead::TPredict FPredict;
  TPlacement* FPlacement;
};

// A restore directory that is not there yet or holds nothing: no file of the
// archive can be standing at its place.
bool IsEmptyDirectory(const std::string& root) {
  if (root.empty()) return false;  // the filesystem root
  platform::TErrorCode err = 0;
  auto names = platform::ListDirectory(root, err);
  return names.empty() && (err == 0 || !platform::EntryStatus(root));
}

// a + b, or the largest count when that would not fit: a damaged manifest
// can list sizes whose sum no count holds.
std::int64_t Sum(std::int64_t a, std::int64_t b) {
  return b > 0 && a > INT64_MAX - b ? INT64_MAX : a + b;
}

// The exact time where the manifest has one, the stamp's otherwise.
std::optional<platform::TFileTime> ItemTime(const TManifestItemView& item) {
  if (item.Time) return item.Time;
  if (auto t = FileDateToDateTime(item.Stamp)) return platform::TFileTime(*t);
  return std::nullopt;
}

// The piece a hard link's copy is made in.
constexpr std::size_t kCopyBlock = 64 * 1024;

// A manifest path below the restore directory root (as TPlacement::Root gives
// it), with the platform's separators.
std::string Below(const std::string& root, std::string_view path) {
  return ChildPath(root.empty() ? std::string(1, Separator()) : root, ManifestPathText(path));
}

// The parent of a manifest path, "" at the top.
std::string_view ParentOf(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

EContentMismatch::EContentMismatch()
    : EWriteError("its content does not match the archive (its digest differs from the one the archive's manifest "
                  "gives): the archive is damaged") {}

std::string WindowsNameFault(std::string_view path) {
  for (unsigned char c : path) {
    if (c == '\\') return "a backslash, which Windows takes for a folder separator";
    if (c < 0x20) {
      char text[48];
      std::snprintf(text, sizeof text, "the control character 0x%02X", c);
      return text;
    }
    if (std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return std::string("\"") + static_cast<char>(c) + "\"";
  }
  return {};
}

void CheckManifestTree(const TManifest& items) {
  if (kNativePathStyle == TPathStyle::Windows)
    for (const auto& item : items)
      if (std::string fault = WindowsNameFault(item.Path); !fault.empty())
        throw EArchiveError("Cannot install \"" + EscapeManifestText(item.Path) + "\" on Windows: its name holds " +
                            fault + ", which no Windows file name can hold");
  // Each path's nearest listed ancestor decides: a folder is fine (its own
  // ancestors are checked as an item), a link or a file is not.
  for (const auto& item : items) {
    for (std::string_view up = ParentOf(item.Path); !up.empty(); up = ParentOf(up)) {
      auto found = items.Find(up);
      if (!found) continue;
      TItemKind kind = items[*found].Kind;
      if (kind == TItemKind::Directory) break;
      throw EArchiveError("The archive's manifest is damaged: \"" + EscapeManifestText(item.Path) +
                          "\" lies below the " + (kind == TItemKind::Link ? "symbolic link" : "file") + " \"" +
                          EscapeManifestText(up) + "\"");
    }
  }
}

TManifestRestore::TManifestRestore(TBackupFile& component, std::optional<TArchiveManifest> archive,
                                   TTreeOptions options)
    : FComponent(component), FArchive(std::move(archive)), FOptions(options) {
  if (!HasManifest()) return;
  // Hard links are rare: a product without them pays nothing for their maps.
  for (std::size_t i = 0; i < Items().size(); ++i) {
    TManifestItemView item = Items()[i];
    if (item.Kind != TItemKind::HardLink) continue;
    // The reader made sure each names a file listed before it.
    std::size_t file = *Items().Find(item.LinkTarget);
    FHardLinks[file].push_back(i);
    FFileOf[i] = file;
  }
}

std::size_t TManifestRestore::NextFile() {
  while (FNextFile < Items().size() && Items()[FNextFile].Kind != TItemKind::File) ++FNextFile;
  return FNextFile;
}

std::string TManifestRestore::PathOf(const TManifestItemView& item) const { return Below(FRoot, item.Path); }

// The restore directory the way paths are joined to it: the filesystem root
// (an empty directory sends files to their stored paths) is "".

std::int64_t TManifestRestore::BytesToWrite(const std::string& dir, std::int64_t blockSize) const {
  if (!FArchive) return 0;
  if (!HasManifest()) return FArchive->TotalSize;
  auto blocks = [&](std::int64_t size) {
    if (blockSize <= 0 || size > INT64_MAX - blockSize) return size;
    return (size + blockSize - 1) / blockSize * blockSize;
  };
  std::string root = TPlacement::RootOf(dir);
  std::int64_t needed = 0;
  bool fresh = IsEmptyDirectory(root);
  for (std::size_t i = 0; i < Items().size(); ++i) {
    if (Items()[i].Kind != TItemKind::File) continue;
    if (fresh) {
      needed = Sum(needed, blocks(Items()[i].Size));
      continue;
    }
    auto existing = platform::EntryStatus(
        ChildPath(root.empty() ? std::string(1, Separator()) : root, ManifestPathText(Items()[i].Path)));
    std::int64_t freed = existing && existing->Kind == TEntryKind::File ? blocks(existing->Size) : 0;
    needed = Sum(needed, std::max<std::int64_t>(0, blocks(Items()[i].Size) - freed));
  }
  return needed;
}

namespace {

// What stands at an item's place (a manifest path), reached as the placement
// reaches every item: a name at a time from its folder's handle, never
// through a link. Blocked: something other than a folder (a link, say) stands
// at a folder on the way, or a folder there cannot be opened.
enum class TStanding { Nothing, Something, Blocked };

TStanding StandingAt(TPlacement& placement, const std::string& path) {
  try {
    std::string name;
    auto folder = placement.ExistingFolderOf(path, name);
    return platform::EntryStatusIn(*folder, name) ? TStanding::Something : TStanding::Nothing;
  } catch (const EBackupError&) {
  }
  // The walk stopped on the way: nothing stands where a folder on the way is missing.
  auto stop = placement.StopOnTheWay(path);
  return stop && !stop->Standing ? TStanding::Nothing : TStanding::Blocked;
}

// What the restore mode does at each place, by what stands there.
std::vector<TPlannedFile> PlanPlaces(const std::vector<std::pair<std::string, std::int32_t>>& places, TRestoreMode mode) {
  std::vector<TPlannedFile> plan;
  for (const auto& [path, stamp] : places) {
    auto standing = platform::EntryStatus(path);
    if (standing && standing->Kind == TEntryKind::Directory)
      plan.push_back({path, std::nullopt, "a directory stands at its name", {}});
    else
      plan.push_back({path, RestoreAction(mode, FileAge(path), stamp), {}, {}});
  }
  return plan;
}

}  // namespace

std::vector<bool> TManifestRestore::Selection() const {
  std::vector<bool> selected(Items().size(), !FOptions.Select);
  if (!FOptions.Select) return selected;
  std::unordered_set<std::string_view> chosen, above;
  for (const auto& item : Items())
    if (FOptions.Select(std::string(item.Path))) chosen.insert(item.Path);
  for (std::size_t i = 0; i < Items().size(); ++i) {
    std::string_view path = Items()[i].Path;
    for (std::string_view up = path; !up.empty() && !selected[i]; up = ParentOf(up)) selected[i] = chosen.count(up) > 0;
    if (selected[i])
      for (std::string_view up = ParentOf(path); !up.empty() && above.insert(up).second; up = ParentOf(up)) {}
  }
  for (std::size_t i = 0; i < Items().size(); ++i) selected[i] = selected[i] || above.count(Items()[i].Path) > 0;
  return selected;
}

bool TManifestRestore::Restore(const std::string& archiveName, const std::string& dir) {
  if (!HasManifest() && FOptions.Select) {
    THandlers caller(FComponent);
    FComponent.OnRestoreFile = [&](TObject* sender, std::string& filename, std::int32_t stamp, bool& doRestore) {
      if (!FOptions.Select(FComponent.CurrentEntryName())) doRestore = false;
      if (caller.RestoreFile()) caller.RestoreFile()(sender, filename, stamp, doRestore);
    };
    return FComponent.Restore(archiveName, dir);
  }
  if (!HasManifest()) return FComponent.Restore(archiveName, dir);
  // Refused before anything is written.
  CheckManifestTree(Items());
  TPlacement placement(dir);
  FRoot = placement.Root();
  FNextFile = 0;
  FCurrent.reset();
  FMask = platform::CreationMask();
  FAdministrator = platform::IsAdministrator();
  FStopped = false;
  FErrorDetail.clear();
  FSelected = Selection();
  FLinkTo.clear();
  FKeptByMode.clear();
  WarnOfDroppedBits();

  THandlers caller(FComponent);
  FComponent.SetPlacement(&placement);
  std::size_t files = 0;
  for (const auto& item : Items()) files += item.Kind == TItemKind::File;
  placement.ExpectFiles(files);
  FComponent.OnRestoreFile = [&](TObject* sender, std::string& filename, std::int32_t stamp, bool& doRestore) {
    CheckFile(true, false);
    std::size_t item = PlaceFile(filename, stamp, doRestore);
    if (caller.RestoreFile()) caller.RestoreFile()(sender, filename, stamp, doRestore);
    FCurrent.reset();
    if (!doRestore) return;
    // The other names written link to this one, where a handler left it.
    if (filename == PathOf(Items()[item]) && FGroupWriters.size() > 1) {
      for (std::size_t w = 1; w < FGroupWriters.size(); ++w) FLinkTo[FGroupWriters[w]] = item;
      placement.SetNextFileLinkable();
    }
    // A file is made with its own permission bits wherever a handler sends it.
    placement.SetNextFileMode(FinalMode(Items()[item].Mode));
    placement.SetNextFileTime(Items()[item].Time);
    FCurrent = TPlaced{item, filename, FComponent.BytesDone()};
    FHasher.Reset();
  };
  // The digest is taken of the bytes as they go into the file, which costs a
  // fraction of reading every file back.
  FComponent.OnDataWritten = [&](const unsigned char* data, std::size_t size) {
    if (FCurrent) FHasher.Update(data, size);
    if (caller.DataWritten()) caller.DataWritten()(data, size);
  };
  FComponent.OnProgress = [&](TObject* sender, std::string filename, TPercentage percent, bool& go) {
    // Only a run that goes on owes whole files; a stopped one owes none.
    if (go) CheckFile(filename.empty(), filename.empty());
    if (caller.Progress()) caller.Progress()(sender, std::move(filename), percent, go);
  };
  // A file takes its name only when it is whole and its digest matches.
  FComponent.OnFileComplete = [&](const std::string&) { CheckFile(true, false); };
  // The manifest is the archive's first file entry; the files follow in the
  // manifest's order. So the reading thread can tell each file's bits and
  // time, reading only what stays as it is while the restore runs.
  FComponent.PredictFile = [this, item = std::size_t(0), files = std::uint64_t(0)](
                               const std::string&, std::uint64_t file, std::int32_t stamp, std::uint32_t& mode,
                               std::optional<platform::TFileTime>& time) mutable {
    if (file == 0 || file - 1 < files) return false;
    for (; item < Items().size(); ++item)
      if (Items()[item].Kind == TItemKind::File && files++ == file - 1) break;
    if (item >= Items().size()) return false;
    TManifestItemView found = Items()[item++];
    if (found.Stamp != stamp) return false;
    mode = FinalMode(found.Mode);
    time = found.Time;  // what the file is given above; without one it gets its stamp
    return true;
  };
  std::optional<TRecordStore> store;
  std::optional<TRecordPlan> record;
  if (FOptions.Record) {
    try {
      store.emplace(FOptions.RecordFolder);
      record = PlanRecord(dir, *store, placement);
      WriteRecord(*record, *store, "incomplete");
    } catch (const EBackupError& e) {
      Warn(std::string("no install record is kept: ") + e.what());
      record.reset();
    }
  }
  bool ok = false;
  try {
    ok = FComponent.Restore(archiveName, dir) && FinishTree(placement);
    std::string failure = placement.Finish(ok, [] { Host().ProcessMessages(); });
    if (ok && !failure.empty()) {
      FErrorDetail = failure;
      ok = false;
    }
  } catch (...) {
    EndRecord(record, store, "failed");
    throw;
  }
  bool failed = FComponent.ErrorCode() != 0 || !FErrorDetail.empty();
  EndRecord(record, store, ok ? "complete" : failed ? "failed" : "stopped");
  return ok;
}

void TManifestRestore::Warn(const std::string& message) const {
  if (FOptions.OnWarning) FOptions.OnWarning(message);
}

// What a run's record holds besides the manifest's items: which folders an
// install made, and the items of an earlier install into the same folder
// that still stand and that this run does not place again.
TManifestRestore::TRecordPlan TManifestRestore::PlanRecord(const std::string& dir, const TRecordStore& store,
                                                            TPlacement& placement) const {
  TRecordPlan plan;
  plan.Target = RecordTarget(dir);
  // The restore directory is the user's choice, looked at by its path; what
  // is below it is reached as the restore reaches it. Nothing is below a
  // directory that is not there yet (and the placement would make it).
  const bool targetMissing = !platform::EntryStatus(plan.Target);
  plan.TargetMade = targetMissing;
  auto standing = [&](std::string_view path) {
    return targetMissing ? TStanding::Nothing : StandingAt(placement, std::string(path));
  };
  std::unordered_set<std::string> earlierMade;
  // Only a mode other than "all" keeps a file as it stands, to be listed as the earlier install placed it.
  bool keeps = FComponent.RestoreMode() != TRestoreMode::rmAll;
  // An earlier install of the same product lists its items in the same
  // order mostly: the item after the last one found is looked at first.
  std::size_t next = 0;
  auto find = [&](std::string_view path) {
    std::optional<std::size_t> found =
        next < Items().size() && Items()[next].Path == path ? std::optional(next) : Items().Find(path);
    if (found) next = *found + 1;
    return found;
  };
  try {
    auto earlier = store.Load(plan.Target, [&](TRecordedItem& item) {
      if (item.Made) earlierMade.insert(item.Path);
      if (keeps && HasContent(item.Kind)) plan.EarlierFiles.emplace(item.Path, item);
      if (auto found = find(item.Path);
          (!found || !FSelected[*found]) && standing(item.Path) == TStanding::Something)
        plan.Extras.push_back(std::move(item));
    });
    if (earlier) plan.TargetMade = earlier->TargetMade;
  } catch (const EBackupError& e) {
    Warn(std::string(e.what()) + "; this install writes a new one");
    earlierMade.clear();
    plan.EarlierFiles.clear();
    plan.Extras.clear();
  }
  // A folder counts as made only where nothing stood: one behind a link, or
  // past anything else the walk cannot go through, is never taken for ours.
  plan.Made.assign(Items().size(), false);
  for (std::size_t i = 0; i < Items().size(); ++i) {
    TManifestItemView item = Items()[i];
    if (FSelected[i] && item.Kind == TItemKind::Directory)
      plan.Made[i] = earlierMade.count(std::string(item.Path)) > 0 || standing(item.Path) == TStanding::Nothing;
  }
  return plan;
}

// Writes the record a line at a time: a run that did not complete lists
// every item it was to place, so that verify names what is missing. A file
// the mode kept is listed as it stands: as an earlier install placed it, or
// not at all when no install of ours did.
void TManifestRestore::WriteRecord(const TRecordPlan& plan, const TRecordStore& store,
                                   const std::string& outcome) const {
  TRecordWriter writer(store, plan.Target, plan.TargetMade, outcome);
  for (std::size_t i = 0; i < Items().size(); ++i) {
    TManifestItemView item = Items()[i];
    if (!FSelected[i]) continue;
    if (!FKeptByMode.empty() && FKeptByMode.count(std::string(item.Path))) {
      if (auto found = plan.EarlierFiles.find(std::string(item.Path)); found != plan.EarlierFiles.end())
        writer.Add(found->second.Kind, false, found->second.Mode, found->second.Digest, found->second.LinkTarget,
                   found->second.Path);
      continue;
    }
    writer.Add(item.Kind, plan.Made[i], item.Kind == TItemKind::Link ? item.Mode : FinalMode(item.Mode), item.Digest,
               item.LinkTarget, item.Path);
  }
  for (const auto& item : plan.Extras)
    writer.Add(item.Kind, item.Made, item.Mode, item.Digest, item.LinkTarget, item.Path);
  writer.Commit();
}

void TManifestRestore::EndRecord(const std::optional<TRecordPlan>& record, const std::optional<TRecordStore>& store,
                                 const std::string& outcome) const {
  if (!record || !store) return;
  try {
    WriteRecord(*record, *store, outcome);
  } catch (const EBackupError& e) {
    Warn(std::string("the install record still says the install is incomplete: ") + e.what());
  }
}

std::uint32_t TManifestRestore::FinalMode(std::uint32_t mode) const {
  if (!(FAdministrator && FOptions.KeepSetId)) mode &= ~06000u;
  return mode & ~(FAdministrator ? 0u : FMask) & 07777u;
}

std::vector<TPlannedFile> TManifestRestore::Plan(const std::string& archiveName, const std::string& dir) const {
  std::vector<std::pair<std::string, std::int32_t>> places;  // path and stamp of each file, in entry order
  std::vector<TPlannedFile> plan;
  if (HasManifest()) {
    CheckManifestTree(Items());
    std::string root = TPlacement::RootOf(dir);
    auto selected = Selection();
    std::unordered_map<std::size_t, std::string> linkOf;  // hard link to be made: where its content is
    for (std::size_t i = 0; i < Items().size(); ++i) {
      TManifestItemView item = Items()[i];
      if (item.Kind != TItemKind::File) continue;
      std::string path = Below(root, item.Path);
      bool writes = selected[i] && (FComponent.RestoreMode() == TRestoreMode::rmAll ||
                                    RestoreModeAllows(FComponent.RestoreMode(), FileAge(path), item.Stamp));
      auto writers = Writers(i, writes, root, selected);
      for (std::size_t w = 1; w < writers.size(); ++w) linkOf[writers[w]] = Below(root, Items()[writers[0]].Path);
      if (selected[i]) places.emplace_back(path, item.Stamp);
    }
    auto planned = PlanPlaces(places, FComponent.RestoreMode());
    for (std::size_t i = 0; i < Items().size(); ++i) {
      TManifestItemView item = Items()[i];
      if (item.Kind != TItemKind::HardLink || !selected[i]) continue;
      auto link = PlanPlaces({{Below(root, item.Path), item.Stamp}}, FComponent.RestoreMode());
      if (auto found = linkOf.find(i); found != linkOf.end() && link[0].Action) link[0].HardLinkOf = found->second;
      planned.push_back(std::move(link[0]));
    }
    return planned;
  } else {
    for (const auto& entry : CheckEntries(archiveName).Entries) {
      if (entry.Name == format::kFileList || (FOptions.Select && !FOptions.Select(entry.Name))) continue;
      try {
        places.emplace_back(TargetPath(entry.Name, RestoreDirectory(dir), FComponent.RestoreFullPath()), entry.Stamp);
      } catch (const EArchiveError& e) {
        plan.push_back({entry.Name, std::nullopt, e.what(), {}});
        return plan;  // the restore stops at the first refused entry
      }
    }
  }
  auto planned = PlanPlaces(places, FComponent.RestoreMode());
  plan.insert(plan.end(), planned.begin(), planned.end());
  return plan;
}

void TManifestRestore::WarnOfDroppedBits() const {
  if (!FOptions.OnWarning) return;
  for (std::size_t i = 0; i < Items().size(); ++i) {
    TManifestItemView item = Items()[i];
    if (!FSelected[i]) continue;
    std::uint32_t dropped = item.Mode & 06000u & ~FinalMode(item.Mode);
    if (!dropped || item.Kind == TItemKind::Link) continue;
    // Hard links share their file's bits: told once, at the file, when it is restored.
    if (item.Kind == TItemKind::HardLink && FSelected[FFileOf.at(i)]) continue;
    std::string bits = dropped == 06000u ? "set-user-ID and set-group-ID bits" :
                       dropped == 04000u ? "set-user-ID bit" : "set-group-ID bit";
    FOptions.OnWarning("\"" + EscapeManifestText(item.Path) + "\" is installed without its " + bits + ": " +
                       (FAdministrator ? "they are kept only when asked for (arv extract --keep-set-id)"
                                       : "only the administrator can install them"));
  }
}

// The item whose place the entry's content goes to: the file's own, or the
// first of its hard links that is written when the file itself is not.
std::size_t TManifestRestore::PlaceFile(std::string& filename, std::int32_t stamp, bool& doRestore) {
  std::size_t index = NextFile();
  if (index >= Items().size())
    throw EArchiveError("The archive holds more files than its manifest lists: \"" + filename + "\" is not in it");
  ++FNextFile;
  TManifestItemView item = Items()[index];
  if (item.Stamp != stamp)
    throw EArchiveError("The archive's manifest does not match its entries: the entry for \"" + filename +
                        "\" has another stamp than \"" + std::string(item.Path) + "\"");
  std::string path = PathOf(item);
  // The component judged the place it would have used; the restore mode applies to this one.
  if (path != filename && FComponent.RestoreMode() != TRestoreMode::rmAll)
    doRestore = RestoreModeAllows(FComponent.RestoreMode(), FileAge(path), stamp);
  if (!FSelected[index]) doRestore = false;
  FGroupWriters = Writers(index, doRestore, FRoot, FSelected);
  KeepOutOfRecord(index);
  if (!FGroupWriters.empty() && FGroupWriters[0] != index) {
    index = FGroupWriters[0];
    path = PathOf(Items()[index]);
    doRestore = true;
  }
  filename = path;
  return index;
}

// The names of file's group that the restore mode keeps as they stand: they
// are not this install's, and its record leaves them out.
void TManifestRestore::KeepOutOfRecord(std::size_t file) {
  auto kept = [&](std::size_t item) {
    if (FSelected[item] && std::find(FGroupWriters.begin(), FGroupWriters.end(), item) == FGroupWriters.end())
      FKeptByMode.insert(std::string(Items()[item].Path));
  };
  kept(file);
  if (auto links = FHardLinks.find(file); links != FHardLinks.end())
    for (std::size_t link : links->second) kept(link);
}

// The names of file (its own first, when fileWrites) that a restore into root
// writes, judged one by one as the restore judges a file.
std::vector<std::size_t> TManifestRestore::Writers(std::size_t file, bool fileWrites, const std::string& root,
                                                   const std::vector<bool>& selected) const {
  std::vector<std::size_t> writers;
  if (fileWrites) writers.push_back(file);
  auto links = FHardLinks.find(file);
  if (links == FHardLinks.end()) return writers;
  TRestoreMode mode = FComponent.RestoreMode();
  for (std::size_t link : links->second) {
    TManifestItemView item = Items()[link];
    if (selected[link] &&
        (mode == TRestoreMode::rmAll || RestoreModeAllows(mode, FileAge(Below(root, item.Path)), item.Stamp)))
      writers.push_back(link);
  }
  return writers;
}

// Verifies the file being written once its bytes are all there. When it has
// ended (the next entry or the end of the run came) it must have been whole;
// at the end, every file of the manifest must have come.
void TManifestRestore::CheckFile(bool fileEnded, bool lastReport) {
  if (FCurrent) {
    TManifestItemView item = Items()[FCurrent->Item];
    std::int64_t written = FComponent.BytesDone() - FCurrent->Start;
    if (written > item.Size) throw EContentMismatch();
    if (written == item.Size && !FCurrent->Verified) Verify(*FCurrent);
    if (fileEnded && !FCurrent->Verified)
      throw EArchiveError("\"" + FCurrent->Path + "\" was not restored whole: the archive held " +
                          std::to_string(written) + " of its " + std::to_string(item.Size) + " bytes");
  }
  if (lastReport && NextFile() < Items().size())
    throw EArchiveError("The archive ends before \"" + std::string(Items()[FNextFile].Path) +
                        "\", which its manifest lists");
}

// item as a further name of the file placed for from, or a copy of it where
// the filesystem cannot link.
void TManifestRestore::MakeHardLink(TPlacement& placement, const TManifestItemView& item, const TManifestItemView& from) {
  std::string reason;
  if (placement.MakeHardLink(std::string(item.Path), std::string(from.Path), reason)) return;
  CopyPlaced(placement, item, from);
  if (FOptions.OnWarning)
    FOptions.OnWarning("\"" + EscapeManifestText(item.Path) + "\" is installed as a copy of \"" +
                       EscapeManifestText(from.Path) + "\", not as a hard link of it: " + reason);
}

// A new file at item's place with the content of the one placed for from,
// its digest checked as it is copied.
void TManifestRestore::CopyPlaced(TPlacement& placement, const TManifestItemView& item, const TManifestItemView& from) {
  platform::TFileHandle source = placement.OpenPlacedFile(std::string(from.Path));
  std::string target = PathOf(item);
  placement.SetNextFileMode(FinalMode(item.Mode));
  placement.SetNextFileTime(ItemTime(item));
  TPlacedFile placed;
  platform::TFileHandle file = placement.CreateFile(target, placed);
  auto fail = [&](const std::string& why) {
    placement.AbortFile(placed, std::move(file));
    throw EWriteError(target + ": " + why);
  };
  THasher hasher;
  std::vector<unsigned char> buffer(kCopyBlock);
  platform::TErrorCode err = 0;
  for (;;) {
    std::int64_t read = platform::ReadFile(source, buffer.data(), buffer.size(), err);
    if (read < 0) fail("Cannot read \"" + PathOf(from) + "\". " + platform::ErrorMessage(err));
    if (read == 0) break;
    hasher.Update(buffer.data(), static_cast<std::size_t>(read));
    if (!WriteAll(file, buffer.data(), static_cast<std::size_t>(read), err)) fail(platform::ErrorMessage(err));
  }
  if (hasher.Digest() != item.Digest) fail(EContentMismatch().what());
  placement.CommitFile(placed, std::move(file));
}

// Called when the file's size is reached: the bytes written to it, all of them, must have its digest.
void TManifestRestore::Verify(TPlaced& placed) {
  if (FHasher.Digest() != Items()[placed.Item].Digest) throw EContentMismatch();
  placed.Verified = true;
}

bool TManifestRestore::FinishTree(TPlacement& placement) {
  // Folders first (each before what it holds, as listed), the links last.
  for (TItemKind kind : {TItemKind::Directory, TItemKind::HardLink, TItemKind::Link}) {
    std::size_t done = 0;
    for (std::size_t i = 0; i < Items().size(); ++i) {
      TManifestItemView item = Items()[i];
      if (item.Kind != kind || !FSelected[i]) continue;
      if (++done % 64 == 0) {
        Host().ProcessMessages();
        if (FOptions.StopRequested && FOptions.StopRequested()) {
          FStopped = true;
          return false;
        }
      }
      try {
        if (kind == TItemKind::Directory)
          placement.MakeDirectory(std::string(item.Path), FinalMode(item.Mode), ItemTime(item));
        else if (kind == TItemKind::Link)
          placement.MakeLink(std::string(item.Path), std::string(item.LinkTarget), ItemTime(item));
        else if (auto to = FLinkTo.find(i); to != FLinkTo.end())
          MakeHardLink(placement, item, Items()[to->second]);
      } catch (const EBackupError& e) {
        FErrorDetail = e.what();
        return false;
      }
    }
  }
  return true;
}

}  // namespace arv
