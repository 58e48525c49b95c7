#include "manifest_restore.h"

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
        FPlacement(component.Placement()) {}
  ~THandlers() {
    FComponent.SetPlacement(FPlacement);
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
  WarnOfDroppedBits();

  THandlers caller(FComponent);
  FComponent.SetPlacement(&placement);
  FComponent.OnRestoreFile = [&](TObject* sender, std::string& filename, std::int32_t stamp, bool& doRestore) {
    CheckFile(true, false);
    std::size_t item = NextFile();
    PlaceFile(filename, stamp, doRestore);
    if (caller.RestoreFile()) caller.RestoreFile()(sender, filename, stamp, doRestore);
    FCurrent.reset();
    if (!doRestore) return;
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
  bool ok = FComponent.Restore(archiveName, dir) && FinishTree(placement);
  std::string failure = placement.Finish(ok, [] { Host().ProcessMessages(); });
  if (ok && !failure.empty()) {
    FErrorDetail = failure;
    ok = false;
  }
  return ok;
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
    for (std::size_t i = 0; i < Items().size(); ++i)
      if (Items()[i].Kind == TItemKind::File && selected[i]) places.emplace_back(Below(root, Items()[i].Path), Items()[i].Stamp);
  } else {
    for (const auto& entry : CheckEntries(archiveName).Entries) {
      if (entry.Name == format::kFileList || (FOptions.Select && !FOptions.Select(entry.Name))) continue;
      try {
        places.emplace_back(TargetPath(entry.Name, RestoreDirectory(dir), FComponent.RestoreFullPath()), entry.Stamp);
      } catch (const EArchiveError& e) {
        plan.push_back({entry.Name, std::nullopt, e.what()});
        return plan;  // the restore stops at the first refused entry
      }
    }
  }
  for (const auto& [path, stamp] : places) {
    auto standing = platform::EntryStatus(path);
    if (standing && standing->Kind == TEntryKind::Directory)
      plan.push_back({path, std::nullopt, "a directory stands at its name"});
    else
      plan.push_back({path, RestoreAction(FComponent.RestoreMode(), FileAge(path), stamp), {}});
  }
  return plan;
}

void TManifestRestore::WarnOfDroppedBits() const {
  if (!FOptions.OnWarning) return;
  for (std::size_t i = 0; i < Items().size(); ++i) {
    TManifestItemView item = Items()[i];
    if (!FSelected[i]) continue;
    std::uint32_t dropped = item.Mode & 06000u & ~FinalMode(item.Mode);
    if (!dropped || item.Kind == TItemKind::Link) continue;
    std::string bits = dropped == 06000u ? "set-user-ID and set-group-ID bits" :
                       dropped == 04000u ? "set-user-ID bit" : "set-group-ID bit";
    FOptions.OnWarning("\"" + EscapeManifestText(item.Path) + "\" is installed without its " + bits + ": " +
                       (FAdministrator ? "they are kept only when asked for (arv extract --keep-set-id)"
                                       : "only the administrator can install them"));
  }
}

void TManifestRestore::PlaceFile(std::string& filename, std::int32_t stamp, bool& doRestore) {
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
  filename = path;
}

// Verifies the file being written once its bytes are all there. When it has
// ended (the next entry or the end of the run came) it must have been whole;
// at the end, every file of the manifest must have come.
void TManifestRestore::CheckFile(bool fileEnded, bool lastReport) {
  if (FCurrent) {
    TManifestItemView item = Items()[FCurrent->item];
    std::int64_t written = FComponent.BytesDone() - FCurrent->start;
    if (written > item.Size) throw EContentMismatch();
    if (written == item.Size && !FCurrent->verified) Verify(*FCurrent);
    if (fileEnded && !FCurrent->verified)
      throw EArchiveError("\"" + FCurrent->path + "\" was not restored whole: the archive held " +
                          std::to_string(written) + " of its " + std::to_string(item.Size) + " bytes");
  }
  if (lastReport && NextFile() < Items().size())
    throw EArchiveError("The archive ends before \"" + std::string(Items()[FNextFile].Path) +
                        "\", which its manifest lists");
}

// Called when the file's size is reached: the bytes written to it, all of them, must have its digest.
void TManifestRestore::Verify(TPlaced& placed) {
  if (FHasher.Digest() != Items()[placed.item].Digest) throw EContentMismatch();
  placed.verified = true;
}

bool TManifestRestore::FinishTree(TPlacement& placement) {
  // The exact time where the manifest has one, the stamp's otherwise.
  auto stampTime = [](const TManifestItemView& item) -> std::optional<platform::TFileTime> {
    if (item.Time) return item.Time;
    if (auto t = FileDateToDateTime(item.Stamp)) return platform::TFileTime(*t);
    return std::nullopt;
  };
  // Folders first (each before what it holds, as listed), the links last.
  for (TItemKind kind : {TItemKind::Directory, TItemKind::Link}) {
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
          placement.MakeDirectory(std::string(item.Path), FinalMode(item.Mode), stampTime(item));
        else
          placement.MakeLink(std::string(item.Path), std::string(item.LinkTarget), stampTime(item));
      } catch (const EBackupError& e) {
        FErrorDetail = e.what();
        return false;
      }
    }
  }
  return true;
}

}  // namespace arv
