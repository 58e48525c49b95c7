// Placing a restored tree: the one place that makes, opens, replaces or
// changes anything beneath a restore directory (files, folders, permission
// bits, links, stamps).
//
// The restore directory is the user's choice: it is normalised once, made
// when missing and opened once, links and all. Below it every item is reached
// one name at a time from a handle of its parent folder, never through a
// symbolic link and never again by a path string, so that a link planted
// anywhere on the way (before the restore or while it runs) fails that item
// instead of leading it out of the restore directory.
//
// A file is written under a temporary name of ours in its own folder, created
// with its final permission bits or stricter, and takes its name by one rename
// only when it is complete: at every ending, and after a kill or a power cut,
// each name holds what stood there before or the whole new file, never a part.
// Folders the restore makes stay private (0700) while it runs and get their
// final modes at every ending the process sees.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/platform.h"
#include "restore/archive_cursor.h"
#include "restore/background_sync.h"

namespace arv {

// A file being written: a new regular file under a temporary name in the
// folder of its target, until CommitFile gives it its name.
struct TPlacedFile {
  std::string Target;            // the full path, for messages
  std::shared_ptr<const platform::TFileHandle> Folder;  // the folder it is made in
  std::string Name;              // its name there once complete
  std::string TempName;          // its name there while it is written; empty for a nameless file
  bool Nameless = false;         // written without a name, which it gets when complete
  std::uint32_t Mode = 0;        // permission bits to set before it takes its name
  bool SetMode = false;          // the bits were not all given at creation
  std::optional<platform::TFileTime> Time;  // the modification time to set before it takes its name
  std::uint64_t CaseKey = 0;     // its path below its anchor as a case-insensitive filesystem compares it
  std::uint64_t ExactKey = 0;    // and exactly
  std::uint64_t FolderKey = 0;   // its folder's path below its anchor, exactly
  bool Linkable = false;         // further names will be linked to it
  bool Written = false;          // its content was written ahead (a TPreparedFile taken over)
  bool TimeSet = false;          // and Time was given it then
  std::optional<std::int32_t> Stamped;  // or this archive stamp

  // Written to since: the time it was given ahead is given again at the end.
  void TimeAgainAtEnd() {
    TimeSet = false;
    Stamped.reset();
  }
};

class TFilesAhead;

// A file given its name behind the run (TPlacement::SetNamesBehind) that
// could not take it, met by a later call of the placement: what naming it
// raised, and the file's full path.
class ENamingFailed : public EWriteError {
 public:
  ENamingFailed(std::string target, const std::string& what) : EWriteError(what), Target(std::move(target)) {}
  std::string Target;
};

// A file written ahead of its turn, planned on the thread that reads the
// archive and made on whichever has time: without a name, in the restore
// directory, with its whole content, its permission bits and its time.
// CreateFile takes it over where it is the file it would have made.
struct TPreparedFile : TPrepared {
  platform::TFileHandle File;
  std::uint32_t Mode = 0;                   // the bits it was created with
  std::optional<platform::TFileTime> Time;  // the exact time it was given, or
  std::optional<std::int32_t> Stamp;        // the archive stamp it was given

  bool Make(const TBlock& block) override;

 private:
  friend class TFilesAhead;
  TFilesAhead* FAhead = nullptr;
  const platform::TFileHandle* FFolder = nullptr;
  std::int32_t FEntryStamp = 0;
};

// Prepares files for a placement on the thread that reads the archive
// (TArchiveCursor::SetPrepare), so that a run of small files costs the
// restoring thread little more than giving each its name. Files are made in
// the restore directory only once the placement has opened it (Start), and
// only until the filesystem turns out to have no nameless files.
class TFilesAhead {
 public:
  // What the file of this entry (as TPrepare has it) would be made with:
  // false to prepare nothing for it. Called on the reading thread.
  using TPredict = std::function<bool(const std::string& name, std::uint64_t file, std::int32_t stamp,
                                      std::uint32_t& mode, std::optional<platform::TFileTime>& time)>;
  // Without predict, a file gets 0666 less the creation mask and its stamp.
  explicit TFilesAhead(TPredict predict = {}) : FPredict(std::move(predict)) {}
  // The folder files are made in from now on; only the first call counts.
  void Start(std::shared_ptr<const platform::TFileHandle> folder);
  bool Started() const { return FFolder.load(std::memory_order_relaxed) != nullptr; }
  // On the reading thread: the file planned for this entry, or null; made
  // by its Make.
  std::unique_ptr<TPreparedFile> Plan(const std::string& name, std::uint64_t file, std::int32_t stamp);

 private:
  friend struct TPreparedFile;
  TPredict FPredict;
  std::shared_ptr<const platform::TFileHandle> FOwner;
  std::atomic<const platform::TFileHandle*> FFolder{nullptr};
  std::atomic<bool> FOff{false};
};

class TPlacement {
 public:
  // restoreDir as the user gave it; empty for stored paths from the root.
  explicit TPlacement(const std::string& restoreDir);
  // Whatever ending: the folders get their final modes.
  ~TPlacement();
  TPlacement(const TPlacement&) = delete;
  TPlacement& operator=(const TPlacement&) = delete;

  // The restore directory, native, with no separator at its end; empty for
  // the filesystem root.
  const std::string& Root() const { return FRoot; }
  // What Root() is for restoreDir.
  static std::string RootOf(const std::string& restoreDir);

  // The final permission bits of the next file CreateFile makes; without it
  // a file gets what any new file gets (0666 less the creation mask).
  void SetNextFileMode(std::uint32_t mode) { FNextMode = mode; }
  // About how many files this placement will name: room for them is made at
  // once instead of as they come (which for a moment holds the table twice).
  void ExpectFiles(std::size_t count) { FMadeFiles.Expect(count); }
  // Further names of the next file CreateFile makes will be linked to it
  // (MakeHardLink): what it is, not only its name, is kept when it is named.
  void SetNextFileLinkable() { FNextLinkable = true; }
  // The exact modification time of the next file CreateFile makes, set when
  // it is complete over the stamp the component gave it.
  void SetNextFileTime(std::optional<platform::TFileTime> time) { FNextTime = time; }

  // A new file for target (a full path), its missing folders made. Throws
  // EFCreateError, or EBackupError naming the folder, when it cannot be had.
  // A prepared file is taken over (placed.Written) where it is the very file
  // this would make: in the restore directory or a folder this run made,
  // with the same bits; otherwise it is left alone.
  platform::TFileHandle CreateFile(const std::string& target, TPlacedFile& placed,
                                   TPreparedFile* prepared = nullptr);
  // The restore directory's handle for TFilesAhead, opened now where it
  // stands already; null while it is not there or cannot be opened (the
  // next file meets that itself).
  std::shared_ptr<const platform::TFileHandle> RootIfThere();
  // Gives the complete file its name: its permission bits, its data on the
  // disk where the system cannot sync a whole filesystem, a checked close and
  // one rename over whatever file or link stood there. file may be empty
  // when it was closed already. Throws EWriteError naming the target; the
  // temporary file is gone then.
  void CommitFile(TPlacedFile& placed, platform::TFileHandle file);
  // Removes the unfinished file, closing file first when it is still open
  // (Windows removes no file that is open).
  void AbortFile(TPlacedFile& placed, platform::TFileHandle file = {});

  // From now on (while on), a complete file that needs nothing more than its
  // name takes it behind the run: CommitFile hands it to a thread of the
  // placement's, while the run goes on with the next. The files of one
  // folder are named one after the other in the order they came, by one
  // thread; where there are several, files of other folders are named
  // meanwhile. Every other call of the placement waits for the names handed
  // over before it looks at or changes anything, and so does CommitFile for
  // a file it names itself; nothing named behind is ever named after a later
  // call. Only for a caller that looks at nothing below the restore
  // directory between its calls (no handler of a user's, no restore mode
  // that asks the file standing at a target). A file that cannot take its
  // name fails a later call (ENamingFailed), once every file handed over
  // before it has its name; no file handed over after it keeps a name it
  // took (a name it took where nothing stood is removed again) nor replaces
  // anything. Turning it off waits for every name (see WaitForNames).
  void SetNamesBehind(bool on);
  // How many threads name behind the run: by default one, two where the
  // process may run on more than four cores. For measuring and tests; 0 for
  // the default.
  static void SetNamingThreads(std::size_t threads);
  // Waits until every file handed over has its name; throws ENamingFailed
  // for the first that could not take it.
  void WaitForNames();

  // The folder at relative ("/" between components) below the restore
  // directory, made when missing, to get mode and stamp at the end. Throws
  // EBackupError naming it.
  void MakeDirectory(const std::string& relative, std::uint32_t mode, std::optional<platform::TFileTime> stamp);
  // A symbolic link at relative holding target, replacing a file or link of
  // that name (never a folder). Throws EBackupError naming it.
  void MakeLink(const std::string& relative, const std::string& target, std::optional<platform::TFileTime> stamp);

  // A further name at relative for the file this restore placed at existing
  // (both below the restore directory, "/" between components): a hard link,
  // made under a temporary name and renamed over a file or link standing at
  // relative, never a folder. False, with nothing made and reason set, where
  // the filesystem cannot give the file a further name there (the caller
  // copies it then). Throws EBackupError naming relative for any other
  // failure, and when another file than this restore's stands at existing.
  bool MakeHardLink(const std::string& relative, const std::string& existing, std::string& reason);
  // The regular file at relative below the restore directory, opened to
  // read. Throws EBackupError naming it.
  platform::TFileHandle OpenPlacedFile(const std::string& relative);

  // The folder that holds the item at relative (below the restore directory,
  // "/" between components), reached as every item is and never made, and
  // the item's name there: for looking at and removing what an install
  // placed. Throws EBackupError naming a folder on the way that is missing
  // or is a link.
  std::shared_ptr<const platform::TFileHandle> ExistingFolderOf(const std::string& relative, std::string& name) {
    return FolderOf(relative, false, "open the folder of", name);
  }

  // Where the walk to the folder of the item at relative stops, looked at a
  // folder at a time from the restore directory as every item is reached,
  // never made and never followed: the first folder on the way ("/" between
  // components; empty for the restore directory itself) that is missing or
  // is something else, with what stands there (nothing when it is missing).
  // Nothing when every folder on the way is one, and the walk stopped for
  // another reason (a folder that cannot be opened, say).
  struct TWayStop {
    std::string Folder;
    std::optional<platform::TEntryStatus> Standing;
  };
  std::optional<TWayStop> StopOnTheWay(const std::string& relative);

  // Gives every folder this restore made or was given a mode for its final
  // mode and stamp, deepest first, and with durable puts everything written
  // on the disk. Called at every ending; the first failure, naming the
  // folder, or empty. keepServing is called now and then.
  std::string Finish(bool durable, const std::function<void()>& keepServing = {});

  // Whether the path of an item below the restore directory is short enough
  // for the one-step open.
  static constexpr std::size_t kOneStepPath = 3800;

 private:
  struct TAnchor;
  struct TFolder {
    TAnchor* Anchor;
    std::string Relative;
    platform::TFileIdentity Identity;
    std::uint32_t Mode;
    std::optional<platform::TFileTime> Stamp;
    // Made by this run while it named behind, when so many files were handed over.
    std::optional<std::uint64_t> MadeAfterFiles;
  };

  TAnchor& AnchorFor(const std::string& target, std::size_t& from);
  TAnchor& MainAnchor();
  void OpenAnchor(TAnchor& anchor);
  // The folder holding components [0, count) of FNames below anchor.
  // Shared with the placement's own walk where it holds that folder already.
  std::shared_ptr<const platform::TFileHandle> OpenFolder(TAnchor& anchor, std::size_t count, bool create);
  void Split(const std::string& path, std::size_t from);
  std::string Relative(std::size_t count) const;
  std::string Shown(const TAnchor& anchor, const std::string& relative) const;
  // The folder's record, made or brought up to date.
  TFolder& Remember(TAnchor& anchor, const std::string& relative, const platform::TFileIdentity& identity,
                    std::uint32_t mode, std::optional<platform::TFileTime> stamp, bool keepMode);
  void RemoveLeftovers(TAnchor& anchor, const std::string& relative, const platform::TFileHandle& folder);
  std::string TempName();
  void RefuseCaseTwin(const TPlacedFile& placed);
  // Gives the complete file its name; see CommitFile. Touches nothing but
  // placed, file and the temporary names, so that it runs on the threads
  // that name behind too. err is what failed before (the file is removed
  // then); identity, when set, gets what the file is; mayReplace, when set,
  // is asked before the file replaces what stands at its name (false leaves
  // that as it stands and the file unnamed); took, when set, tells whether
  // the file took its name where nothing stood. What failed, with the
  // temporary file removed, or null.
  std::exception_ptr Name(TPlacedFile& placed, platform::TFileHandle file, platform::TErrorCode err,
                          std::optional<platform::TFileIdentity>* identity,
                          const std::function<bool()>& mayReplace = {}, bool* took = nullptr);
  // Whether a file handed over and not yet named is to be named at one of the
  // folders that hold the item components [0, count) of FNames below anchor.
  bool NamingOnTheWay(const TAnchor& anchor, std::size_t count) const;
  // Waits for no name: the thread that names behind ends, and the first
  // failure it met is kept.
  void EndNaming();
  // How many files were handed over to be named behind, while that is on.
  std::optional<std::uint64_t> FilesHandedBehind() const;
  // The folder of the item relative below the main anchor, and its name there.
  std::shared_ptr<const platform::TFileHandle> FolderOf(const std::string& relative, bool create,
                                                        const std::string& what, std::string& name);

  std::string FRoot;
  std::uint32_t FMask;
  std::uint32_t FPid;
  std::optional<std::uint32_t> FNextMode;
  bool FNextLinkable = false;
  std::optional<platform::TFileTime> FNextTime;
  std::vector<std::unique_ptr<TAnchor>> FAnchors;
  std::vector<std::string> FNames;  // the components of the item at hand
  std::size_t FCount = 0;
  std::vector<TFolder> FFolders;
  std::unordered_map<std::string, std::size_t> FFolderIndex;
  std::unordered_set<std::string> FSearched;  // folders already rid of an earlier run's leftovers
  std::string FTempPrefix;  // ".arv-PID-"
  std::atomic<std::uint64_t> FNextTemp{0};
  bool FFinished = false;
  bool FNamelessFiles = true;  // until the filesystem says it has none
  // From the first file made in the restore directory to Finish.
  std::unique_ptr<TBackgroundSync> FWriteBack;
  // The thread that names behind the run, while SetNamesBehind is on.
  class TNamer;
  std::unique_ptr<TNamer> FNamer;
  // The number of the first file handed over that could not take its name:
  // folders made after it was handed over are gone again at the end.
  std::optional<std::uint64_t> FNamingFailedAt;
  // Every file this run gave a name: its path's ExactKey by its CaseKey, so
  // that a file is never replaced by one whose name differs only in case (a
  // case-insensitive filesystem takes the two for one name). Open addressing
  // in one array, 16 bytes a file where a node-based map takes some 60: a
  // product of many small files makes as many entries.
  class TMadeNames {
   public:
    std::optional<std::uint64_t> Find(std::uint64_t caseKey) const;
    void Set(std::uint64_t caseKey, std::uint64_t exactKey);
    // Room for this many names at once, so that growing never holds two tables.
    void Expect(std::size_t count);

   private:
    struct TSlot {
      std::uint64_t CaseKey = 0;  // 0: empty
      std::uint64_t ExactKey = 0;
    };
    std::size_t SlotOf(std::uint64_t caseKey) const;
    std::vector<TSlot> FSlots;
    std::size_t FUsed = 0;
  };
  TMadeNames FMadeFiles;
  // By ExactKey, the files further names are linked to: few, and only in products that hold hard links.
  std::unordered_map<std::uint64_t, platform::TFileIdentity> FLinkable;
};


}  // namespace arv
