// Restoring an archive as its manifest describes the packed tree, through
// the restore component's own events: the installer and `arv extract` both
// restore through this class.
//
// With a manifest, each file entry is placed at its relative path below the
// restore directory (OnRestoreFile), its bytes are hashed as they are written
// (OnDataWritten), and the digest is checked once its last byte is written
// (OnProgress, so that a mismatch fails the file with error code 1, as a
// failed write does); a file takes its name only once its digest matches.
// Each file is made with its permission bits. After a complete restore come
// the directories, the hard links and, last, the symbolic links.
//
// A file and its hard links are one group, whose content the archive holds
// once. Each name of it is judged by the restore mode (and the patterns) as a
// file is; the first name written takes the entry's content, and every other
// name written is made a hard link of it. So a name that the mode keeps stays
// what it is, and a name that is written never goes without its content.
// Where the filesystem cannot link, the name gets a copy, with a warning. Everything beneath the
// restore directory is placed by one TPlacement, so that nothing of the
// archive is ever written through a link. Without a manifest the component
// restores exactly as it always does.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "restore/backup.h"
#include "restore/install_record.h"
#include "restore/manifest.h"
#include "restore/placement.h"

namespace arv {

// Refuses a manifest that would place an item below a link or a file it
// lists itself (in any order): a link never turns into a folder, and nothing
// is ever placed through one. Throws EArchiveError naming both.
// On Windows, also refuses an item whose name Windows cannot hold (WindowsNameFault).
void CheckManifestTree(const TManifest& items);

// What in a manifest path no Windows file name can hold (a backslash, which
// Windows takes for a separator, one of : * ? " < > |, a control character),
// as a message names it; empty when nothing. Linux holds all of these, and a
// manifest keeps them exactly.
std::string WindowsNameFault(std::string_view path);

// A restored file whose bytes are not the ones that were packed. The component
// takes it as the failed write it amounts to: error code 1 for that file,
// whose detail names the file.
class EContentMismatch : public EWriteError {
 public:
  EContentMismatch();
};

struct TTreeOptions {
  // Keep set-user-ID and set-group-ID bits. Only the administrator can, and
  // even then only when asked: a restore never makes such a program by default.
  bool KeepSetId = false;
  // Told once, naming the path, of each bit that is not installed as packed
  // (set-user-ID and set-group-ID bits, and why), before anything is written.
  std::function<void(const std::string& message)> OnWarning = {};
  // Which items to restore, when set: asked with each manifest path (an
  // item is restored when it or a folder above it is accepted, and so are the
  // folders above it), or without a manifest with each stored name.
  std::function<bool(const std::string& name)> Select = {};
  // Asked now and then while the tree is finished: true stops it there (Cancel, Ctrl-C).
  std::function<bool()> StopRequested;
  // Whether a restore of a manifest keeps an install record of the target
  // (restore/install_record.h), and in which folder (empty: the usual place).
  // A plan writes none.
  bool Record = true;
  std::string RecordFolder = {};
};

// What a restore would do to one file, judged by the restore's own
// judgement (RestoreAction) of what stands at its place.
struct TPlannedFile {
  std::string Path;                       // where the restore places it
  std::optional<TRestoreAction> Action;   // nothing: the restore would refuse it
  std::string Refusal;                    // why, when refused
  std::string HardLinkOf;                 // for a name written as a hard link: where its content is placed
};

class TManifestRestore {
 public:
  // archive: what ReadManifest found; nothing (no archive) or no items
  // restore as the component always does.
  TManifestRestore(TBackupFile& component, std::optional<TArchiveManifest> archive, TTreeOptions options = {});

  bool HasManifest() const { return FArchive && FArchive->Items; }

  // The bytes a restore into dir has yet to write, in blocks of blockSize:
  // each file's size less what a file at its place holds already. Without a
  // manifest, the header's total (the places are not known before the restore).
  std::int64_t BytesToWrite(const std::string& dir, std::int64_t blockSize) const;

  // component.Restore(archiveName, dir), honouring the manifest when there is
  // one. The caller's handlers stay assigned and are called as before, with
  // the placed path in Filename. False when Restore is, or when the tree could
  // not be finished (ErrorDetail says why).
  bool Restore(const std::string& archiveName, const std::string& dir);

  // What Restore(archiveName, dir) would do to every file, in entry order,
  // and then to every hard link, writing nothing: the dry run. Throws as Restore does for a manifest or
  // an archive it refuses as a whole.
  std::vector<TPlannedFile> Plan(const std::string& archiveName, const std::string& dir) const;

  // What kept a complete restore from finishing the tree, naming the path; empty otherwise.
  const std::string& ErrorDetail() const { return FErrorDetail; }
  // Whether a stop was asked for while the tree was finished.
  bool Stopped() const { return FStopped; }

 private:
  struct TPlaced {
    std::size_t Item;
    std::string Path;
    std::int64_t Start;  // the component's byte count when the file began
    bool Verified = false;
  };

  const TManifest& Items() const { return *FArchive->Items; }
  std::string PathOf(const TManifestItemView& item) const;
  // The item of the next file entry; Items().size() when none is left.
  std::size_t NextFile();
  std::uint32_t FinalMode(std::uint32_t mode) const;
  void WarnOfDroppedBits() const;
  std::vector<bool> Selection() const;
  std::size_t PlaceFile(std::string& filename, std::int32_t stamp, bool& doRestore);
  std::vector<std::size_t> Writers(std::size_t file, bool fileWrites, const std::string& root,
                                   const std::vector<bool>& selected) const;
  void MakeHardLink(TPlacement& placement, const TManifestItemView& item, const TManifestItemView& from);
  void CopyPlaced(TPlacement& placement, const TManifestItemView& item, const TManifestItemView& from);
  void CheckFile(bool fileEnded, bool lastReport);
  void Verify(TPlaced& placed);
  bool FinishTree(TPlacement& placement);
  void KeepOutOfRecord(std::size_t file);
  struct TRecordPlan {
    std::string Target;
    bool TargetMade = false;
    std::vector<bool> Made;                // by item: a folder an install made
    std::vector<TRecordedItem> Extras;     // an earlier install's items this run leaves standing
    std::unordered_map<std::string, TRecordedItem> EarlierFiles;  // by path, where the mode may keep a file
  };
  TRecordPlan PlanRecord(const std::string& dir, const TRecordStore& store, TPlacement& placement) const;
  void WriteRecord(const TRecordPlan& plan, const TRecordStore& store, const std::string& outcome) const;
  void EndRecord(const std::optional<TRecordPlan>& record, const std::optional<TRecordStore>& store,
                 const std::string& outcome) const;
  void Warn(const std::string& message) const;

  TBackupFile& FComponent;
  std::optional<TArchiveManifest> FArchive;
  TTreeOptions FOptions;
  std::unordered_map<std::size_t, std::vector<std::size_t>> FHardLinks;  // by file item: its hard links
  std::unordered_map<std::size_t, std::size_t> FFileOf;                  // by hard link: its file item
  std::vector<std::size_t> FGroupWriters;  // the names of the file at hand to be written
  std::unordered_map<std::size_t, std::size_t> FLinkTo;  // by hard link to make: the item holding its content
  std::vector<bool> FSelected;      // by item: whether it is restored
  std::string FRoot;                // the restore directory, without a trailing "/"
  std::size_t FNextFile = 0;  // the item where the search for the next file entry's begins
  std::optional<TPlaced> FCurrent;
  THasher FHasher;  // of the bytes written to FCurrent so far
  std::uint32_t FMask = 0;           // the umask, read once a restore
  bool FAdministrator = false;
  bool FStopped = false;
  std::string FErrorDetail;
  // For the install record: the paths the restore mode kept as they stood.
  std::unordered_set<std::string> FKeptByMode;
};

}  // namespace arv
