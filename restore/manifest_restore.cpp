#include "manifest_restore.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/digest.h"
#include "base/manifest_text.h"
#include "base/file_services.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stamp.h"
#include "restore/host.h"

namespace arv {

namespace {

using platform::TEntryKind;

// The caller's handlers, put back however the restore ends.
class THandlers {
 public:
  explicit THandlers(TBackupFile& component)
      : component_(component),
        restoreFile_(component.OnRestoreFile),
        progress_(component.OnProgress),
        dataWritten_(component.OnDataWritten),
        fileComplete_(component.OnFileComplete),
        placement_(component.Placement()) {}
  ~THandlers() {
    component_.SetPlacement(placement_);
    component_.OnFileComplete = std::move(fileComplete_);
    component_.OnRestoreFile = std::move(restoreFile_);
    component_.OnProgress = std::move(progress_);
    component_.OnDataWritten = std::move(dataWritten_);
  }
  THandlers(const THandlers&) = delete;
  THandlers& operator=(const THandlers&) = delete;
  const TRestoreFileEvent& RestoreFile() const { return restoreFile_; }
  const TProgressEvent& Progress() const { return progress_; }
  const TDataWrittenEvent& DataWritten() const { return dataWritten_; }

 private:
  TBackupFile& component_;
  TRestoreFileEvent restoreFile_;
  TProgressEvent progress_;
  TDataWrittenEvent dataWritten_;
  std::function<void(const std::string&)> fileComplete_;
  TPlacement* placement_;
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

// The parent of a manifest path, "" at the top.
std::string_view ParentOf(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

EContentMismatch::EContentMismatch()
    : EWriteError("its content does not match the archive (its digest differs from the one the archive's manifest "
                  "gives): the archive is damaged") {}

void CheckManifestTree(const std::vector<TManifestItem>& items) {
  // No tree a packer can walk by path has longer paths or link targets; a
  // manifest that lists them is made to cost its reader (thousands of nested
  // folders in a few kilobytes of archive).
  for (const auto& item : items)
    if (item.Path.size() > kLongestManifestPath || item.LinkTarget.size() > kLongestManifestPath)
      throw EArchiveError("The archive's manifest is damaged: the path \"" + EscapeManifestText(item.Path.substr(0, 64)) +
                          "...\" is longer than " + std::to_string(kLongestManifestPath) + " bytes");
  // Each path's nearest listed ancestor decides: a folder is fine (its own
  // ancestors are checked as an item), a link or a file is not. Unlisted
  // ancestors are remembered as folders, so that every prefix is looked at
  // once.
  std::unordered_map<std::string_view, const TManifestItem*> listed;
  listed.reserve(items.size() * 2);
  for (const auto& item : items) listed.emplace(item.Path, &item);
  std::unordered_set<std::string_view> implicit;
  for (const auto& item : items) {
    for (std::string_view up = ParentOf(item.Path); !up.empty(); up = ParentOf(up)) {
      auto found = listed.find(up);
      if (found != listed.end()) {
        if (found->second->Kind == TItemKind::Directory) break;
        throw EArchiveError("The archive's manifest is damaged: \"" + EscapeManifestText(item.Path) +
                            "\" lies below the " +
                            (found->second->Kind == TItemKind::Link ? "symbolic link" : "file") + " \"" +
                            EscapeManifestText(up) + "\"");
      }
      if (!implicit.insert(up).second) break;
    }
  }
}

TManifestRestore::TManifestRestore(TBackupFile& component, std::optional<TArchiveManifest> archive,
                                   TTreeOptions options)
    : component_(component), archive_(std::move(archive)), options_(options) {
  if (!HasManifest()) return;
  for (std::size_t i = 0; i < Items().size(); ++i)
    if (Items()[i].Kind == TItemKind::File) files_.push_back(i);
}

std::string TManifestRestore::PathOf(const TManifestItem& item) const {
  return ChildPath(root_.empty() ? std::string(1, Separator()) : root_, ManifestPathText(item.Path));
}

// The restore directory the way paths are joined to it: the filesystem root
// (an empty directory sends files to their stored paths) is "".

std::int64_t TManifestRestore::BytesToWrite(const std::string& dir, std::int64_t blockSize) const {
  if (!archive_) return 0;
  if (!HasManifest()) return archive_->TotalSize;
  auto blocks = [&](std::int64_t size) {
    if (blockSize <= 0 || size > INT64_MAX - blockSize) return size;
    return (size + blockSize - 1) / blockSize * blockSize;
  };
  std::string root = TPlacement::RootOf(dir);
  std::int64_t needed = 0;
  bool fresh = IsEmptyDirectory(root);
  for (std::size_t i : files_) {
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

bool TManifestRestore::Restore(const std::string& archiveName, const std::string& dir) {
  if (!HasManifest()) return component_.Restore(archiveName, dir);
  // Refused before anything is written.
  CheckManifestTree(Items());
  TPlacement placement(dir);
  root_ = placement.Root();
  nextFile_ = 0;
  current_.reset();
  mask_ = platform::CreationMask();
  administrator_ = platform::IsAdministrator();
  stopped_ = false;
  errorDetail_.clear();

  THandlers caller(component_);
  component_.SetPlacement(&placement);
  component_.OnRestoreFile = [&](TObject* sender, std::string& filename, std::int32_t stamp, bool& doRestore) {
    CheckFile(true, false);
    std::size_t item = nextFile_ < files_.size() ? files_[nextFile_] : 0;
    PlaceFile(filename, stamp, doRestore);
    if (caller.RestoreFile()) caller.RestoreFile()(sender, filename, stamp, doRestore);
    current_.reset();
    if (!doRestore) return;
    // A file is made with its own permission bits wherever a handler sends it.
    placement.SetNextFileMode(FinalMode(Items()[item].Mode));
    current_ = TPlaced{item, filename, component_.BytesDone()};
    hasher_.Reset();
  };
  // The digest is taken of the bytes as they go into the file, which costs a
  // fraction of reading every file back.
  component_.OnDataWritten = [&](const unsigned char* data, std::size_t size) {
    if (current_) hasher_.Update(data, size);
    if (caller.DataWritten()) caller.DataWritten()(data, size);
  };
  component_.OnProgress = [&](TObject* sender, std::string filename, TPercentage percent, bool& go) {
    // Only a run that goes on owes whole files; a stopped one owes none.
    if (go) CheckFile(filename.empty(), filename.empty());
    if (caller.Progress()) caller.Progress()(sender, std::move(filename), percent, go);
  };
  // A file takes its name only when it is whole and its digest matches.
  component_.OnFileComplete = [&](const std::string&) { CheckFile(true, false); };
  bool ok = component_.Restore(archiveName, dir) && FinishTree(placement);
  std::string failure = placement.Finish(ok, [] { Host().ProcessMessages(); });
  if (ok && !failure.empty()) {
    errorDetail_ = failure;
    ok = false;
  }
  return ok;
}

std::uint32_t TManifestRestore::FinalMode(std::uint32_t mode) const {
  if (!(administrator_ && options_.KeepSetId)) mode &= ~06000u;
  return mode & ~(administrator_ ? 0u : mask_) & 07777u;
}

void TManifestRestore::PlaceFile(std::string& filename, std::int32_t stamp, bool& doRestore) {
  if (nextFile_ >= files_.size())
    throw EArchiveError("The archive holds more files than its manifest lists: \"" + filename + "\" is not in it");
  const TManifestItem& item = Items()[files_[nextFile_++]];
  if (item.Stamp != stamp)
    throw EArchiveError("The archive's manifest does not match its entries: the entry for \"" + filename +
                        "\" has another stamp than \"" + item.Path + "\"");
  std::string path = PathOf(item);
  // The component judged the place it would have used; the restore mode applies to this one.
  if (path != filename && component_.RestoreMode() != TRestoreMode::rmAll)
    doRestore = RestoreModeAllows(component_.RestoreMode(), FileAge(path), stamp);
  filename = path;
}

// Verifies the file being written once its bytes are all there. When it has
// ended (the next entry or the end of the run came) it must have been whole;
// at the end, every file of the manifest must have come.
void TManifestRestore::CheckFile(bool fileEnded, bool lastReport) {
  if (current_) {
    const TManifestItem& item = Items()[current_->item];
    std::int64_t written = component_.BytesDone() - current_->start;
    if (written > item.Size) throw EContentMismatch();
    if (written == item.Size && !current_->verified) Verify(*current_);
    if (fileEnded && !current_->verified)
      throw EArchiveError("\"" + current_->path + "\" was not restored whole: the archive held " +
                          std::to_string(written) + " of its " + std::to_string(item.Size) + " bytes");
  }
  if (lastReport && nextFile_ < files_.size())
    throw EArchiveError("The archive ends before \"" + Items()[files_[nextFile_]].Path +
                        "\", which its manifest lists");
}

// Called when the file's size is reached: the bytes written to it, all of them, must have its digest.
void TManifestRestore::Verify(TPlaced& placed) {
  if (hasher_.Digest() != Items()[placed.item].Digest) throw EContentMismatch();
  placed.verified = true;
}

bool TManifestRestore::FinishTree(TPlacement& placement) {
  auto stampTime = [](std::int32_t stamp) -> std::optional<std::time_t> { return FileDateToDateTime(stamp); };
  // Folders first (each before what it holds, as listed), the links last.
  for (TItemKind kind : {TItemKind::Directory, TItemKind::Link}) {
    std::size_t done = 0;
    for (const auto& item : Items()) {
      if (item.Kind != kind) continue;
      if (++done % 64 == 0) {
        Host().ProcessMessages();
        if (options_.StopRequested && options_.StopRequested()) {
          stopped_ = true;
          return false;
        }
      }
      try {
        if (kind == TItemKind::Directory)
          placement.MakeDirectory(item.Path, FinalMode(item.Mode), stampTime(item.Stamp));
        else
          placement.MakeLink(item.Path, item.LinkTarget, stampTime(item.Stamp));
      } catch (const EBackupError& e) {
        errorDetail_ = e.what();
        return false;
      }
    }
  }
  return true;
}

}  // namespace arv
