#include "manifest_restore.h"

#include <set>
#include <utility>

#include "base/digest.h"
#include "base/file_services.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stamp.h"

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
        dataWritten_(component.OnDataWritten) {}
  ~THandlers() {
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
};

std::string Reason(platform::TErrorCode err) { return platform::ErrorMessage(err); }

// A restore directory that is not there yet or holds nothing: no file of the
// archive can be standing at its place.
bool IsEmptyDirectory(const std::string& root) {
  if (root.empty()) return false;  // the filesystem root
  platform::TErrorCode err = 0;
  auto names = platform::ListDirectory(root, err);
  return names.empty() && (err == 0 || !platform::EntryStatus(root));
}

// Makes every directory between root and path's last component, replacing a
// link that stands where a directory belongs: a file of the archive is never
// written through a link, whoever made it. A directory made here stays
// private (0700) until the tree is finished, so that no one else can open a
// file in it while it is written, before its own mode is set. Directories in
// known are real ones already; those made are added to made. Returns 0, or
// the reason and the directory that could not be had.
platform::TErrorCode MakeParents(const std::string& root, const std::string& path, std::set<std::string>& known,
                                 std::vector<std::string>& made, std::string& failed) {
  for (std::size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (known.contains(dir)) continue;
    auto st = platform::EntryStatus(dir);
    known.insert(dir);
    if (st && st->Kind == TEntryKind::Directory) continue;
    platform::TErrorCode err = 0;
    if (st && st->Kind == TEntryKind::Link) err = platform::DeleteFile(dir);
    if (!err) err = platform::MakeDirectory(dir);
    if (!err) err = platform::SetMode(dir, 0700);
    if (!err) made.push_back(dir);
    if (err) {
      failed = dir;
      return err;
    }
  }
  return 0;
}

}  // namespace

EContentMismatch::EContentMismatch()
    : EWriteError("its content does not match the archive (its digest differs from the one the archive's manifest "
                  "gives): the archive is damaged") {}

TManifestRestore::TManifestRestore(TBackupFile& component, std::optional<TArchiveManifest> archive,
                                   TTreeOptions options)
    : component_(component), archive_(std::move(archive)), options_(options) {
  if (!HasManifest()) return;
  for (std::size_t i = 0; i < Items().size(); ++i)
    if (Items()[i].Kind == TItemKind::File) files_.push_back(i);
}

std::string TManifestRestore::PathOf(const TManifestItem& item) const { return root_ + "/" + item.Path; }

// The restore directory the way paths are joined to it: the filesystem root
// (an empty directory sends files to their stored paths) is "".
std::string TManifestRestore::RootOf(const std::string& dir) {
  std::string root = dir.empty() ? std::string() : NativePath(dir);
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::int64_t TManifestRestore::BytesToWrite(const std::string& dir, std::int64_t blockSize) const {
  if (!archive_) return 0;
  if (!HasManifest()) return archive_->TotalSize;
  auto blocks = [&](std::int64_t size) { return blockSize > 0 ? (size + blockSize - 1) / blockSize * blockSize : size; };
  std::string root = RootOf(dir);
  std::int64_t needed = 0;
  bool fresh = IsEmptyDirectory(root);
  for (std::size_t i : files_) {
    if (fresh) {
      needed += blocks(Items()[i].Size);
      continue;
    }
    auto existing = platform::EntryStatus(root + "/" + Items()[i].Path);
    std::int64_t freed = existing && existing->Kind == TEntryKind::File ? blocks(existing->Size) : 0;
    needed += std::max<std::int64_t>(0, blocks(Items()[i].Size) - freed);
  }
  return needed;
}

bool TManifestRestore::Restore(const std::string& archiveName, const std::string& dir) {
  if (!HasManifest()) return component_.Restore(archiveName, dir);
  root_ = RootOf(dir);
  nextFile_ = 0;
  current_.reset();
  placed_.assign(files_.size(), std::string());
  known_.clear();
  made_.clear();
  mask_ = platform::CreationMask();
  // A restore directory made here is private too until the end.
  if (!root_.empty() && !platform::EntryStatus(root_)) {
    ForceDirectories(root_);
    if (platform::SetMode(root_, 0700) == 0) made_.push_back(root_);
  }
  errorDetail_.clear();

  THandlers caller(component_);
  component_.OnRestoreFile = [&](TObject* sender, std::string& filename, std::int32_t stamp, bool& doRestore) {
    CheckFile(true, false);
    PlaceFile(filename, stamp, doRestore);
    if (caller.RestoreFile()) caller.RestoreFile()(sender, filename, stamp, doRestore);
    current_.reset();
    // A handler may send the file elsewhere; the tree is ours to make only below the root.
    if (!doRestore || !filename.starts_with(root_ + "/")) return;
    std::string failed;
    if (platform::TErrorCode err = MakeParents(root_, filename, known_, made_, failed))
      throw EArchiveError("Cannot make the directory \"" + failed + "\" for \"" + filename + "\". " + Reason(err));
    current_ = TPlaced{files_[nextFile_ - 1], filename, component_.BytesDone()};
    placed_[nextFile_ - 1] = filename;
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
  if (!component_.Restore(archiveName, dir)) return false;
  return FinishTree();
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

void TManifestRestore::Fail(const std::string& what, const std::string& path, int err) {
  if (errorDetail_.empty()) errorDetail_ = what + " \"" + path + "\". " + Reason(err);
}

bool TManifestRestore::FinishTree() {
  const bool administrator = platform::IsAdministrator();
  const std::uint32_t mask = administrator ? 0 : mask_;
  auto finalMode = [&](std::uint32_t mode) {
    if (!(administrator && options_.KeepSetId)) mode &= ~06000u;
    return mode & ~mask & 07777u;
  };
  auto stampTime = [](std::int32_t stamp) { return FileDateToDateTime(stamp).value_or(0); };
  std::string failed;

  for (const auto& item : Items()) {
    if (item.Kind != TItemKind::Directory) continue;
    // With a trailing "/" the directory itself is one of the parents to make.
    std::string path = PathOf(item) + "/";
    if (platform::TErrorCode err = MakeParents(root_, path, known_, made_, failed))
      Fail("Cannot make the directory", failed, err);
  }
  // Every file was made new, with the default mode; most keep it.
  const std::uint32_t made = 0666 & ~mask_;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    const std::string& path = placed_[f];
    std::uint32_t wanted = finalMode(Items()[files_[f]].Mode);
    if (path.empty() || made == wanted) continue;
    if (platform::TErrorCode err = platform::SetMode(path, wanted)) Fail("Cannot set the permissions of", path, err);
  }
  for (const auto& item : Items()) {
    if (item.Kind != TItemKind::Link) continue;
    std::string path = PathOf(item);
    platform::TErrorCode err = MakeParents(root_, path, known_, made_, failed);
    if (err) {
      Fail("Cannot make the directory", failed, err);
      continue;
    }
    // A link replaces a file or link of the same name, as it would be replaced by a file; never a directory.
    auto st = platform::EntryStatus(path);
    if (st && st->Kind != TEntryKind::Directory) err = platform::DeleteFile(path);
    if (!err) err = platform::MakeLink(item.LinkTarget, path);
    if (!err) platform::SetModifiedTime(path, stampTime(item.Stamp));
    if (err) Fail("Cannot make the symbolic link", path, err);
  }
  // Deepest first, and after the links: a directory made read-only must not
  // stop what goes into it, and each entry made inside one moves its stamp.
  for (auto it = Items().rbegin(); it != Items().rend(); ++it) {
    if (it->Kind != TItemKind::Directory) continue;
    std::string path = PathOf(*it);
    if (platform::TErrorCode err = platform::SetMode(path, finalMode(it->Mode)))
      Fail("Cannot set the permissions of", path, err);
    platform::SetModifiedTime(path, stampTime(it->Stamp));
  }
  // Directories the manifest does not list (the restore directory, when this
  // restore made it) get the mode any new directory gets.
  std::set<std::string> listed;
  for (const auto& item : Items())
    if (item.Kind == TItemKind::Directory) listed.insert(PathOf(item));
  for (const auto& dir : made_)
    if (!listed.contains(dir))
      if (platform::TErrorCode err = platform::SetMode(dir, 0777 & ~mask_)) Fail("Cannot set the permissions of", dir, err);
  return errorDetail_.empty();
}

}  // namespace arv
