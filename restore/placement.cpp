#include "placement.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <utility>

#include "base/errors.h"
#include "base/file_services.h"
#include "base/paths.h"

namespace arv {

namespace {

bool IsSeparator(char c) { return c == '/' || (kNativePathStyle == TPathStyle::Windows && c == '\\'); }

// The root a path starts from ("/", "C:\\", "\\"), or "" for a relative one.
std::string_view PathRoot(std::string_view path) {
  if (kNativePathStyle == TPathStyle::Windows && path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]))
    return path.substr(0, 3);
  return !path.empty() && IsSeparator(path[0]) ? path.substr(0, 1) : std::string_view();
}

std::string Reason(platform::TErrorCode err) {
  return platform::IsLinkError(err) ? "It is a symbolic link, and a restore never follows one below its directory."
                                    : platform::ErrorMessage(err);
}

std::string Failure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  return "Cannot " + what + " \"" + path + "\". " + Reason(err);
}

constexpr std::string_view kTempPrefix = ".arv-";
constexpr std::string_view kTempSuffix = ".part";

// Whether name is one a placement gives a file while it is written, and the
// process that gave it (so that a later run can remove what a killed one left).
std::optional<std::uint32_t> TemporaryFileOwner(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return std::nullopt;
  name = name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  std::uint32_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash) return std::nullopt;
  for (char c : name.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid;
}

}  // namespace

struct TPlacement::TAnchor {
  std::string Path;  // as it is opened: the restore directory, or the root of a target's own path
  bool Main = false;
  std::shared_ptr<platform::TFileHandle> Handle;
  // The folders below it opened for the last walk, one inside the other.
  std::vector<std::string> ChainNames;
  std::vector<std::shared_ptr<const platform::TFileHandle>> ChainHandles;
  std::vector<platform::TFileIdentity> ChainIdentities;
  std::vector<bool> ChainMade;  // made by this run
  // The last folder a walk reached whose every folder below the anchor this
  // run made: private (0700) until the run ends, so nobody else can put a
  // link in or rename anything inside. Only the topmost can be moved away,
  // by whoever can write the anchor: while a look at its name finds that
  // very folder there, the next file for the folder is made in it without
  // walking the way again.
  std::string PrivateRelative;
  std::shared_ptr<const platform::TFileHandle> PrivateFolder;
  std::string PrivateTop;  // its topmost folder's name and identity
  platform::TFileIdentity PrivateTopIdentity;
};

std::string TPlacement::RootOf(const std::string& restoreDir) {
  std::string root = restoreDir.empty() ? std::string() : NativePath(restoreDir);
  while (root.size() > PathRoot(root).size() && IsSeparator(root.back())) root.pop_back();
  return root;
}

TPlacement::TPlacement(const std::string& restoreDir)
    : FRoot(RootOf(restoreDir)), FMask(platform::CreationMask()), FPid(platform::ProcessId()) {
  FTempPrefix = std::string(kTempPrefix) + std::to_string(FPid) + "-";
  platform::RaiseOpenFileLimit();
}

TPlacement::~TPlacement() {
  try {
    Finish(false);
  } catch (...) {
    // Nothing more can be done at this ending.
  }
}

TPlacement::TAnchor& TPlacement::MainAnchor() {
  std::string path = FRoot.empty() ? std::string(1, Separator()) : FRoot;
  for (auto& anchor : FAnchors)
    if (anchor->Path == path) return *anchor;
  FAnchors.push_back(std::make_unique<TAnchor>());
  FAnchors.back()->Path = path;
  FAnchors.back()->Main = !FRoot.empty();
  return *FAnchors.back();
}

TPlacement::TAnchor& TPlacement::AnchorFor(const std::string& target, std::size_t& from) {
  if (!FRoot.empty() && target.size() > FRoot.size() && target.starts_with(FRoot) &&
      (IsSeparator(FRoot.back()) || IsSeparator(target[FRoot.size()]))) {
    from = FRoot.size();
    return MainAnchor();
  }
  // A target outside the restore directory (a handler's choice, or stored
  // paths) is kept beneath the root of its own path in the same way.
  std::string_view root = PathRoot(target);
  std::string path = root.empty() ? std::string(".") : std::string(root);
  from = root.size();
  for (auto& anchor : FAnchors)
    if (anchor->Path == path) return *anchor;
  FAnchors.push_back(std::make_unique<TAnchor>());
  FAnchors.back()->Path = path;
  return *FAnchors.back();
}

void TPlacement::OpenAnchor(TAnchor& anchor) {
  if (anchor.Handle) return;
  anchor.Handle = std::make_shared<platform::TFileHandle>();
  bool existed = DirectoryExists(anchor.Path);
  std::string failed;
  platform::TErrorCode err = 0;
  if (!existed && !ForceDirectories(anchor.Path, &failed, &err))
    throw EBackupError(Failure("create directory", failed, err));
  *anchor.Handle = platform::OpenDirectory(anchor.Path, err);
  if (!*anchor.Handle) {
    anchor.Handle.reset();
    throw EBackupError(Failure("create directory", anchor.Path, err));
  }
  if (!existed && anchor.Main && platform::SetHandleMode(*anchor.Handle, 0700) == 0)
    Remember(anchor, std::string(), platform::FileIdentity(*anchor.Handle), 0777 & ~FMask, std::nullopt, true);
  if (existed) RemoveLeftovers(anchor, std::string(), *anchor.Handle);
}

void TPlacement::Split(const std::string& path, std::size_t from) {
  FCount = 0;
  while (from <= path.size()) {
    std::size_t end = from;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > from) {
      if (FCount == FNames.size()) FNames.emplace_back();
      FNames[FCount++].assign(path, from, end - from);
    }
    from = end + 1;
  }
}

std::string TPlacement::Relative(std::size_t count) const {
  std::string relative;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) relative += Separator();
    relative += FNames[i];
  }
  return relative;
}

std::string TPlacement::Shown(const TAnchor& anchor, const std::string& relative) const {
  if (relative.empty()) return anchor.Path;
  return IsSeparator(anchor.Path.back()) ? anchor.Path + relative : anchor.Path + Separator() + relative;
}

TPlacement::TFolder& TPlacement::Remember(TAnchor& anchor, const std::string& relative,
                                          const platform::TFileIdentity& identity, std::uint32_t mode,
                                          std::optional<platform::TFileTime> stamp, bool keepMode) {
  std::string key = anchor.Path + '\0' + relative;
  auto [it, added] = FFolderIndex.try_emplace(std::move(key), FFolders.size());
  if (added) return FFolders.emplace_back(TFolder{&anchor, relative, identity, mode, stamp, std::nullopt});
  TFolder& folder = FFolders[it->second];
  folder.Identity = identity;
  if (!keepMode) {
    folder.Mode = mode;
    folder.Stamp = stamp;
  }
  return folder;
}

void TPlacement::RemoveLeftovers(TAnchor& anchor, const std::string& relative, const platform::TFileHandle& folder) {
  if (!FSearched.insert(anchor.Path + '\0' + relative).second) return;
  platform::TErrorCode err = 0;
  for (const auto& name : platform::ListDirectoryIn(folder, err)) {
    auto owner = TemporaryFileOwner(name);
    if (!owner || *owner == FPid || platform::IsProcessRunning(*owner)) continue;
    auto status = platform::EntryStatusIn(folder, name);
    if (status && status->Kind != platform::TEntryKind::Directory) platform::DeleteIn(folder, name);
  }
}

std::shared_ptr<const platform::TFileHandle> TPlacement::OpenFolder(TAnchor& anchor, std::size_t count, bool create) {
  OpenAnchor(anchor);
  if (count == 0) return anchor.Handle;
  platform::TErrorCode err = 0;
  std::string relative = Relative(count);
  if (anchor.PrivateFolder && anchor.PrivateRelative == relative &&
      platform::IsDirectoryIn(*anchor.Handle, anchor.PrivateTop, anchor.PrivateTopIdentity))
    return anchor.PrivateFolder;
  // A file on the way that is still to take its name stands there first, as it would have.
  if (FNamer && NamingOnTheWay(anchor, count)) WaitForNames();
  // Mostly the folder is there: one call checks the whole way to it.
  if (relative.size() <= kOneStepPath) {
    platform::TFileHandle folder = platform::OpenDirectoryBelow(*anchor.Handle, relative, err);
    if (folder) {
      RemoveLeftovers(anchor, relative, folder);
      return std::make_shared<const platform::TFileHandle>(std::move(folder));
    }
    // A link on the way: the walk below finds which component it is and names it.
    if (!platform::IsMissingError(err) && !platform::IsUnsupportedError(err) && !platform::IsLinkError(err))
      throw EBackupError(Failure(create ? "create directory" : "open directory", Shown(anchor, relative), err));
  }
  // Otherwise a name at a time, making what is missing, from where the last
  // walk went another way. A folder held from that walk is used again only
  // while a look at its name finds that very folder there: one swapped or
  // moved meanwhile is opened afresh, which refuses a link.
  auto parentOf = [&](std::size_t i) -> const platform::TFileHandle& {
    return i == 0 ? *anchor.Handle : *anchor.ChainHandles[i - 1];
  };
  std::size_t i = 0;
  while (i < anchor.ChainNames.size() && i < count && anchor.ChainNames[i] == FNames[i] &&
         platform::IsDirectoryIn(parentOf(i), FNames[i], anchor.ChainIdentities[i]))
    ++i;
  anchor.ChainNames.resize(i);
  anchor.ChainHandles.resize(i);
  anchor.ChainIdentities.resize(i);
  anchor.ChainMade.resize(i);
  for (; i < count; ++i) {
    bool made = false;
    platform::TFileHandle dir = platform::OpenSubdirectory(parentOf(i), FNames[i], create, err, &made);
    if (!dir) throw EBackupError(Failure(create ? "create directory" : "open directory", Shown(anchor, Relative(i + 1)), err));
    platform::TFileIdentity identity = platform::FileIdentity(dir);
    if (made) {
      std::string madeRelative = Relative(i + 1);
      FSearched.insert(anchor.Path + '\0' + madeRelative);
      Remember(anchor, madeRelative, identity, 0777 & ~FMask, std::nullopt, true).MadeAfterFiles = FilesHandedBehind();
    }
    anchor.ChainNames.push_back(FNames[i]);
    anchor.ChainHandles.push_back(std::make_shared<const platform::TFileHandle>(std::move(dir)));
    anchor.ChainIdentities.push_back(identity);
    anchor.ChainMade.push_back(made);
  }
  RemoveLeftovers(anchor, relative, *anchor.ChainHandles[count - 1]);
  if (std::all_of(anchor.ChainMade.begin(), anchor.ChainMade.begin() + static_cast<std::ptrdiff_t>(count),
                  [](bool made) { return made; })) {
    anchor.PrivateRelative = relative;
    anchor.PrivateFolder = anchor.ChainHandles[count - 1];
    anchor.PrivateTop = anchor.ChainNames[0];
    anchor.PrivateTopIdentity = anchor.ChainIdentities[0];
  }
  return anchor.ChainHandles[count - 1];
}

namespace {

// 0 marks an empty slot; the one key that hashes to it shares a slot key with 1.
std::uint64_t SlotKey(std::uint64_t caseKey) { return caseKey ? caseKey : 1; }

}  // namespace

std::size_t TPlacement::TMadeNames::SlotOf(std::uint64_t caseKey) const {
  std::size_t mask = FSlots.size() - 1;
  std::size_t at = static_cast<std::size_t>(caseKey * 0x9E3779B97F4A7C15ull >> 20) & mask;
  while (FSlots[at].CaseKey != 0 && FSlots[at].CaseKey != caseKey) at = (at + 1) & mask;
  return at;
}

std::optional<std::uint64_t> TPlacement::TMadeNames::Find(std::uint64_t caseKey) const {
  if (FSlots.empty()) return std::nullopt;
  const TSlot& slot = FSlots[SlotOf(SlotKey(caseKey))];
  if (slot.CaseKey == 0) return std::nullopt;
  return slot.ExactKey;
}

void TPlacement::TMadeNames::Expect(std::size_t count) {
  std::size_t size = std::max<std::size_t>(FSlots.size(), 1024);
  while ((count + 1) * 8 > size * 7) size *= 2;
  if (size == FSlots.size()) return;
  std::vector<TSlot> old(size);
  old.swap(FSlots);
  for (const TSlot& slot : old)
    if (slot.CaseKey) FSlots[SlotOf(slot.CaseKey)] = slot;
}

void TPlacement::TMadeNames::Set(std::uint64_t caseKey, std::uint64_t exactKey) {
  caseKey = SlotKey(caseKey);
  // Seven eighths full at most: a slot is found in a few steps.
  if ((FUsed + 1) * 8 > FSlots.size() * 7) Expect(std::max<std::size_t>(FSlots.size(), 1024));
  TSlot& slot = FSlots[SlotOf(caseKey)];
  if (slot.CaseKey == 0) ++FUsed;
  slot = {caseKey, exactKey};
}

void TPlacement::RefuseCaseTwin(const TPlacedFile& placed) {
  auto made = FMadeFiles.Find(placed.CaseKey);
  if (!made || *made == placed.ExactKey) return;
  WaitForNames();
  if (!platform::EntryStatusIn(*placed.Folder, placed.Name)) return;
  // A filesystem that tells the two names apart lists the new name itself;
  // one that does not lists only the name the earlier file was made under.
  std::string twin;
  platform::TErrorCode err = 0;
  for (const auto& name : platform::ListDirectoryIn(*placed.Folder, err)) {
    if (name == placed.Name) return;
    if (arv::CaseKey(name) == arv::CaseKey(placed.Name)) twin = name;
  }
  if (twin.empty()) return;
  std::string folder = DirectoryPart(placed.Target);
  throw EFCreateError(placed.Target, "It would replace \"" + ChildPath(folder, twin) +
                                         "\", which this restore made under a name that differs only in case.");
}

std::string TPlacement::TempName() {
  std::string name = FTempPrefix;
  name += std::to_string(FNextTemp++);
  name += kTempSuffix;
  return name;
}

void TFilesAhead::Start(std::shared_ptr<const platform::TFileHandle> folder) {
  if (FOwner || !folder) return;
  FOwner = std::move(folder);
  FFolder.store(FOwner.get(), std::memory_order_release);
}

std::unique_ptr<TPreparedFile> TFilesAhead::Plan(const std::string& name, std::uint64_t file, std::int32_t stamp) {
  const platform::TFileHandle* folder = FFolder.load(std::memory_order_acquire);
  if (!folder || FOff.load(std::memory_order_relaxed)) return nullptr;
  auto prepared = std::make_unique<TPreparedFile>();
  prepared->Mode = 0666;
  if (FPredict && !FPredict(name, file, stamp, prepared->Mode, prepared->Time)) return nullptr;
  prepared->Mode &= 0777;
  prepared->FAhead = this;
  prepared->FFolder = folder;
  prepared->FEntryStamp = stamp;
  return prepared;
}

bool TPreparedFile::Make(const TBlock& block) {
  if (!FAhead || File || FAhead->FOff.load(std::memory_order_relaxed)) return false;
  platform::TErrorCode err = 0;
  File = platform::CreateNamelessFileIn(*FFolder, Mode, err);
  if (!File) {
    if (platform::IsUnsupportedError(err)) FAhead->FOff.store(true, std::memory_order_relaxed);
    return false;  // the restoring thread makes the file and meets the failure itself
  }
  if (!WriteAll(File, block.Data, block.Size, err)) {
    File = {};
    return false;
  }
  if (Time) {
    platform::SetHandleTime(File, *Time);
  } else if (FileSetDate(File, FEntryStamp)) {
    Stamp = FEntryStamp;
  }
  return true;
}

std::shared_ptr<const platform::TFileHandle> TPlacement::RootIfThere() {
  if (FRoot.empty()) return nullptr;
  TAnchor& anchor = MainAnchor();
  if (!anchor.Handle && DirectoryExists(anchor.Path)) {
    try {
      OpenAnchor(anchor);
    } catch (const EBackupError&) {
    }
  }
  return anchor.Handle;
}

platform::TFileHandle TPlacement::CreateFile(const std::string& target, TPlacedFile& placed,
                                             TPreparedFile* prepared) {
  std::size_t from = 0;
  TAnchor& anchor = AnchorFor(target, from);
  Split(target, from);
  std::optional<std::uint32_t> mode = std::exchange(FNextMode, std::nullopt);
  placed.Time = std::exchange(FNextTime, std::nullopt);
  placed.Linkable = std::exchange(FNextLinkable, false);
  if (FCount == 0) throw EFCreateError(target, "It names a directory.");
  placed.Folder = OpenFolder(anchor, FCount - 1, true);
  if (!FWriteBack && anchor.Main && !FFinished) FWriteBack = std::make_unique<TBackgroundSync>(anchor.Handle);
  placed.Target = target;
  placed.Name = FNames[FCount - 1];
  std::string relative = anchor.Path + '\0' + Relative(FCount);
  placed.ExactKey = std::hash<std::string>{}(relative);
  // The same path less its last component: the anchor's path and the separator for a file directly in it.
  const std::size_t folderEnd = FCount > 1 ? relative.rfind('/') : anchor.Path.size() + 1;
  placed.FolderKey = std::hash<std::string_view>{}(std::string_view(relative).substr(0, folderEnd));
  placed.CaseKey = std::hash<std::string>{}(arv::CaseKey(relative));
  RefuseCaseTwin(placed);
  // Created with its final bits less the creation mask, never more: a
  // private file is never readable by others, not even while it is written.
  placed.Mode = mode.value_or(0666) & 07777;
  placed.SetMode = mode && placed.Mode != (placed.Mode & 0777 & ~FMask);
  platform::TErrorCode err = 0;
  placed.Written = false;
  placed.TimeSet = false;
  placed.Stamped.reset();
  // A prepared file was made in the restore directory: it belongs in the
  // directory itself or in a folder this run made below it, where a new file
  // gets the same group and inherited access as there.
  if (prepared && prepared->File && FNamelessFiles && anchor.Main && prepared->Mode == (placed.Mode & 0777) &&
      (placed.Folder == anchor.Handle || placed.Folder == anchor.PrivateFolder)) {
    placed.Nameless = true;
    placed.TempName.clear();
    placed.Written = true;
    placed.TimeSet = placed.Time && prepared->Time == placed.Time;
    if (!placed.Time) placed.Stamped = prepared->Stamp;
    return std::move(prepared->File);
  }
  // A file without a name until it is complete leaves nothing behind however
  // the run ends, and costs the folder one entry, where a temporary name costs two.
  if (FNamelessFiles) {
    platform::TFileHandle file = platform::CreateNamelessFileIn(*placed.Folder, placed.Mode & 0777, err);
    if (file) {
      placed.Nameless = true;
      placed.TempName.clear();
      return file;
    }
    if (!platform::IsUnsupportedError(err)) throw EFCreateError(target, err);
    FNamelessFiles = false;
  }
  placed.Nameless = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    placed.TempName = TempName();
    platform::TFileHandle file = platform::CreateNewFileIn(*placed.Folder, placed.TempName, placed.Mode & 0777, err);
    if (file) return file;
    // Only a name that happens to be taken (a killed run of the same number) is tried again.
    if (!platform::EntryStatusIn(*placed.Folder, placed.TempName)) break;
  }
  placed.TempName.clear();
  throw EFCreateError(target, err);
}

// The files named behind the run. Each is numbered as it is handed over and
// goes to the thread of its folder, whose queue is in that order. The queues
// are short: each file in them holds a handle, and a name is given soon
// after its file is complete. A failure at a file undoes the names that
// later files took where nothing stood (they are logged until no earlier
// file is left to fail), and a later file replaces what stands at its name
// only once every earlier file has its name: so the tree ends as when the
// files are named in turn.
class TPlacement::TNamer {
 public:
  TNamer(TPlacement& placement, std::size_t threads) : FPlacement(placement), FThreads(threads) {
    for (std::size_t t = 0; t < FThreads.size(); ++t) FThreads[t].Thread = std::thread([this, t] { Run(t); });
  }
  ~TNamer() {
    {
      std::lock_guard lock(FMutex);
      FEnd = true;
      for (auto& thread : FThreads) thread.Work.notify_one();
    }
    for (auto& thread : FThreads) thread.Thread.join();
  }

  // Waits while the queues are full. Throws the failure not yet reported,
  // once no earlier file can fail.
  void Give(const TPlacedFile& placed, platform::TFileHandle file) {
    std::unique_lock lock(FMutex);
    ThrowFailureLocked();
    if (FQueued >= kQueued * FThreads.size()) {
      ++FGiversWaiting;
      FRoom.wait(lock, [&] { return FQueued < kQueued * FThreads.size(); });
      --FGiversWaiting;
    }
    // Each folder's files to one thread, the folders dealt out in turn.
    const std::size_t t = FThreadOf.try_emplace(placed.FolderKey, FThreadOf.size() % FThreads.size()).first->second;
    TThread& thread = FThreads[t];
    thread.Queue.push_back({FNext++, placed, std::move(file)});
    ++FQueued;
    // Woken for a batch, not for every file (each wake is a system call on
    // both sides), and when the run moves on to a folder of another thread.
    if (thread.Waiting && thread.Queue.size() >= kWakeAt) thread.Work.notify_one();
    if (t != FLastThread && FThreads[FLastThread].Waiting && !FThreads[FLastThread].Queue.empty())
      FThreads[FLastThread].Work.notify_one();
    FLastThread = t;
  }

  // Waits until every file handed over is named; throws the failure not yet reported.
  void Wait() {
    std::unique_lock lock(FMutex);
    if (!Idle()) {
      ++FWaiters;
      for (auto& thread : FThreads)
        if (thread.Waiting && !thread.Queue.empty()) thread.Work.notify_one();
      FChanged.wait(lock, [&] { return Idle(); });
      --FWaiters;
    }
    ThrowFailureLocked();
  }

  // How many files were handed over; on the thread that hands them over.
  std::uint64_t Handed() const { return FNext; }
  // The number of the earliest file that could not take its name.
  std::optional<std::uint64_t> FailedAt() {
    std::lock_guard lock(FMutex);
    return FFailure ? std::optional(FFailure->first) : std::nullopt;
  }

  // Whether a file handed over and not yet named has this key (TPlacedFile::ExactKey).
  bool Pending(std::uint64_t exactKey) {
    std::lock_guard lock(FMutex);
    for (const auto& thread : FThreads) {
      if (thread.Busy && thread.BusyKey == exactKey) return true;
      for (const auto& item : thread.Queue)
        if (item.Placed.ExactKey == exactKey) return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t kQueued = 64, kWakeAt = 16;
  static constexpr std::uint64_t kNone = ~std::uint64_t(0);
  struct TItem {
    std::uint64_t Number = 0;
    TPlacedFile Placed;
    platform::TFileHandle File;
  };
  struct TThread {
    std::deque<TItem> Queue;
    bool Busy = false;  // at a file taken from the queue
    std::uint64_t BusyNumber = 0, BusyKey = 0;
    bool Waiting = false;
    std::condition_variable Work;
    std::thread Thread;
  };
  // A name a file took where nothing stood, to be removed again should an earlier file fail.
  struct TTaken {
    std::uint64_t Number;
    std::shared_ptr<const platform::TFileHandle> Folder;
    std::string Name;
  };

  bool Idle() const {
    return std::all_of(FThreads.begin(), FThreads.end(), [](const TThread& t) { return !t.Busy && t.Queue.empty(); });
  }
  // The number of the earliest file handed over and not yet named.
  std::uint64_t Earliest() const {
    std::uint64_t earliest = kNone;
    for (const auto& thread : FThreads) {
      if (thread.Busy) earliest = std::min(earliest, thread.BusyNumber);
      if (!thread.Queue.empty()) earliest = std::min(earliest, thread.Queue.front().Number);
    }
    return earliest;
  }
  bool FailedBefore(std::uint64_t number) const { return FFailure && FFailure->first < number; }

  void ThrowFailureLocked() {
    if (!FFailure || FReported || Earliest() < FFailure->first) return;
    FReported = true;
    throw FFailure->second;
  }

  void Run(std::size_t t) {
    TThread& self = FThreads[t];
    std::unique_lock lock(FMutex);
    for (;;) {
      if (self.Queue.empty()) {
        if (FEnd) return;
        self.Waiting = true;
        self.Work.wait(lock, [&] { return FEnd || !self.Queue.empty(); });
        self.Waiting = false;
        continue;
      }
      TItem item = std::move(self.Queue.front());
      self.Queue.pop_front();
      --FQueued;
      self.Busy = true;
      self.BusyNumber = item.Number;
      self.BusyKey = item.Placed.ExactKey;
      bool failed = FailedBefore(item.Number);
      if (FGiversWaiting && FQueued <= kQueued * FThreads.size() / 2) FRoom.notify_one();
      lock.unlock();
      // What stands at a name is replaced only once no earlier file can fail.
      auto mayReplace = [&] {
        std::unique_lock wait(FMutex);
        ++FBarrierWaiters;
        FChanged.wait(wait, [&] { return Earliest() >= item.Number; });
        --FBarrierWaiters;
        return !FailedBefore(item.Number);
      };
      bool took = false;
      // After a failure, no later file takes a name: its file goes unnamed as it is closed.
      std::exception_ptr error =
          failed ? nullptr : FPlacement.Name(item.Placed, std::move(item.File), 0, nullptr, mayReplace, &took);
      item.File = {};
      lock.lock();
      self.Busy = false;
      if (error) {
        if (!FFailure || item.Number < FFailure->first) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            FFailure.emplace(item.Number, ENamingFailed(item.Placed.Target, e.what()));
          }
          FReported = false;
        }
        Undo();
      } else if (took) {
        if (FailedBefore(item.Number))
          platform::DeleteIn(*item.Placed.Folder, item.Placed.Name);  // an earlier file failed meanwhile
        else if (Earliest() < item.Number)
          FTaken.push_back({item.Number, item.Placed.Folder, item.Placed.Name});  // one still may
      }
      // Names no earlier file can fail any more stay.
      if (FTaken.size() >= FPruneAt) {
        std::uint64_t earliest = Earliest();
        std::erase_if(FTaken, [&](const TTaken& taken) { return taken.Number < earliest; });
        FPruneAt = std::max<std::size_t>(256, 2 * FTaken.size());
      }
      if (FWaiters || FBarrierWaiters) FChanged.notify_all();
    }
  }

  // Removes the names that files after the failure took.
  void Undo() {
    std::erase_if(FTaken, [&](const TTaken& taken) {
      if (!FailedBefore(taken.Number)) return false;
      platform::DeleteIn(*taken.Folder, taken.Name);
      return true;
    });
  }

  TPlacement& FPlacement;
  std::mutex FMutex;  // guards all below
  std::condition_variable FRoom, FChanged;
  std::vector<TThread> FThreads;
  std::uint64_t FNext = 0;  // the number of the next file handed over
  std::size_t FQueued = 0, FLastThread = 0;
  std::unordered_map<std::uint64_t, std::size_t> FThreadOf;  // by TPlacedFile::FolderKey
  std::size_t FGiversWaiting = 0, FWaiters = 0, FBarrierWaiters = 0;
  bool FEnd = false;
  std::vector<TTaken> FTaken;
  std::size_t FPruneAt = 256;
  std::optional<std::pair<std::uint64_t, ENamingFailed>> FFailure;  // the earliest file that failed
  bool FReported = false;
};

namespace {
std::atomic<std::size_t> gNamingThreads{0};
}

void TPlacement::SetNamingThreads(std::size_t threads) { gNamingThreads = threads; }

void TPlacement::SetNamesBehind(bool on) {
  if (!on) {
    WaitForNames();
    EndNaming();
  } else if (!FNamer && !FFinished && platform::CanSyncFileSystem()) {
    std::size_t threads = gNamingThreads.load();
    if (threads == 0) threads = platform::UsableCores() > 4 ? 2 : 1;
    FNamer = std::make_unique<TNamer>(*this, threads);
  }
}

void TPlacement::EndNaming() {
  if (!FNamer) return;
  if (!FNamingFailedAt) FNamingFailedAt = FNamer->FailedAt();
  FNamer.reset();
}

std::optional<std::uint64_t> TPlacement::FilesHandedBehind() const {
  return FNamer ? std::optional(FNamer->Handed()) : std::nullopt;
}

void TPlacement::WaitForNames() {
  if (FNamer) FNamer->Wait();
}

bool TPlacement::NamingOnTheWay(const TAnchor& anchor, std::size_t count) const {
  for (std::size_t i = 1; i <= count; ++i)
    if (FNamer->Pending(std::hash<std::string>{}(anchor.Path + '\0' + Relative(i)))) return true;
  return false;
}

void TPlacement::CommitFile(TPlacedFile& placed, platform::TFileHandle file) {
  platform::TErrorCode err = 0;
  if (file) {
    if (placed.SetMode) err = platform::SetHandleMode(file, placed.Mode);
    // A time that cannot be set is no failure.
    if (placed.Time && !placed.TimeSet) platform::SetHandleTime(file, *placed.Time);
    if (!err && !platform::CanSyncFileSystem()) err = platform::SyncFile(file);
  }
  if (FNamer && !err && file && placed.Nameless && !placed.Linkable) {
    FMadeFiles.Set(placed.CaseKey, placed.ExactKey);
    FNamer->Give(placed, std::move(file));
    return;
  }
  // Named here: after every file handed over before it. A failure behind
  // the run comes out here or in Give, before this file is named.
  WaitForNames();
  std::optional<platform::TFileIdentity> identity;
  if (std::exception_ptr failed = Name(placed, std::move(file), err, placed.Linkable ? &identity : nullptr))
    std::rethrow_exception(failed);
  FMadeFiles.Set(placed.CaseKey, placed.ExactKey);
  if (identity) FLinkable[placed.ExactKey] = *identity;
}

std::exception_ptr TPlacement::Name(TPlacedFile& placed, platform::TFileHandle file, platform::TErrorCode err,
                                    std::optional<platform::TFileIdentity>* identity,
                                    const std::function<bool()>& mayReplace, bool* took) {
  bool named = false;  // the nameless file took its final name at once
  if (!err && placed.Nameless) {
    if (!file) {
      err = platform::NotRegularFileError();
    } else {
      // Nothing stands at the name mostly: the file takes it in one step.
      // Otherwise it takes a temporary name, and the rename below replaces.
      err = platform::LinkFileIn(file, *placed.Folder, placed.Name);
      named = err == 0;
      if (platform::IsExistsError(err)) {
        placed.TempName = TempName();
        err = platform::LinkFileIn(file, *placed.Folder, placed.TempName);
        if (err) placed.TempName.clear();
      }
    }
  }
  // The file further names are linked to is told by what it is, not only by its name.
  if (identity && file) *identity = platform::FileIdentity(file);
  if (file) {
    platform::TErrorCode closed = platform::CloseFile(file);
    if (!err) err = closed;
  }
  if (named) {
    if (err) platform::DeleteIn(*placed.Folder, placed.Name);  // never a file whose close failed
    if (took) *took = !err;
    if (!err) return nullptr;
  }
  if (!err && mayReplace && !mayReplace()) {
    AbortFile(placed);
    return nullptr;
  }
  if (!err) err = platform::RenameIn(*placed.Folder, placed.TempName, placed.Name);
  if (err) {
    // Found only now, when the file is written: a folder is never replaced.
    auto standing = platform::EntryStatusIn(*placed.Folder, placed.Name);
    bool folder = standing && standing->Kind == platform::TEntryKind::Directory;
    AbortFile(placed);
    if (folder) return std::make_exception_ptr(EFCreateError(placed.Target, "A directory stands at its name."));
    return std::make_exception_ptr(EWriteError(Failure("finish file", placed.Target, err)));
  }
  placed.TempName.clear();
  return nullptr;
}

void TPlacement::AbortFile(TPlacedFile& placed, platform::TFileHandle file) {
  file = {};
  if (placed.TempName.empty() || !placed.Folder) return;
  platform::DeleteIn(*placed.Folder, placed.TempName);
  placed.TempName.clear();
}

void TPlacement::MakeDirectory(const std::string& relative, std::uint32_t mode, std::optional<platform::TFileTime> stamp) {
  WaitForNames();
  TAnchor& anchor = MainAnchor();
  Split(relative, 0);
  if (FCount == 0) return;
  auto folder = OpenFolder(anchor, FCount, true);
  Remember(anchor, Relative(FCount), platform::FileIdentity(*folder), mode & 07777, stamp, false);
}

std::shared_ptr<const platform::TFileHandle> TPlacement::FolderOf(const std::string& relative, bool create,
                                                                  const std::string& what, std::string& name) {
  WaitForNames();
  TAnchor& anchor = MainAnchor();
  Split(relative, 0);
  if (FCount == 0)
    throw EBackupError("Cannot " + what + " \"" + Shown(anchor, relative) + "\". It names the restore directory.");
  name = FNames[FCount - 1];
  return OpenFolder(anchor, FCount - 1, create);
}

std::optional<TPlacement::TWayStop> TPlacement::StopOnTheWay(const std::string& relative) {
  WaitForNames();
  TAnchor& anchor = MainAnchor();
  if (!anchor.Handle && !DirectoryExists(anchor.Path)) return TWayStop{};  // opening it would make it
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    std::string up = relative.substr(0, slash), name;
    std::optional<platform::TEntryStatus> standing;
    try {
      standing = platform::EntryStatusIn(*ExistingFolderOf(up, name), name);
    } catch (const EBackupError&) {
      return std::nullopt;  // the folders above were folders: this one could not be opened
    }
    if (!standing || standing->Kind != platform::TEntryKind::Directory) return TWayStop{up, standing};
  }
  return std::nullopt;
}

void TPlacement::MakeLink(const std::string& relative, const std::string& target, std::optional<platform::TFileTime> stamp) {
  TAnchor& anchor = MainAnchor();
  std::string name;
  auto folder = FolderOf(relative, true, "make the symbolic link", name);
  std::string temp = TempName();
  platform::TErrorCode err = platform::MakeLinkIn(*folder, temp, target);
  if (!err && stamp) platform::SetModifiedTimeIn(*folder, temp, *stamp);
  // One rename replaces a file or a link standing there, and never a folder.
  if (!err) err = platform::RenameIn(*folder, temp, name);
  if (err) {
    platform::DeleteIn(*folder, temp);
    throw EBackupError(Failure("make the symbolic link", Shown(anchor, relative), err));
  }
}

bool TPlacement::MakeHardLink(const std::string& relative, const std::string& existing, std::string& reason) {
  const std::string what = "make the hard link";
  std::string shown = Shown(MainAnchor(), relative);
  std::string fromName, name;
  auto from = FolderOf(existing, false, what, fromName);
  // Only a file this run made and gave its name is linked: whatever stands
  // there otherwise is not the content the manifest lists.
  std::string key = MainAnchor().Path + '\0' + Relative(FCount);
  const std::uint64_t exactKey = std::hash<std::string>{}(key);
  auto made = FMadeFiles.Find(std::hash<std::string>{}(arv::CaseKey(key)));
  auto linkable = FLinkable.find(exactKey);
  if (!made || *made != exactKey || linkable == FLinkable.end())
    throw EBackupError("Cannot " + what + " \"" + shown + "\". This restore placed no file at \"" +
                       Shown(MainAnchor(), existing) + "\" to link to.");
  const platform::TFileIdentity identity = linkable->second;
  auto folder = FolderOf(relative, true, what, name);
  std::string temp = TempName();
  platform::TErrorCode err = platform::HardLinkIn(*from, fromName, *folder, temp);
  if (platform::IsCannotLinkError(err)) {
    reason = platform::ErrorMessage(err);
    return false;
  }
  if (!err) {
    auto linked = platform::FileIdentityIn(*folder, temp);
    if (!linked || !(*linked == identity)) {
      platform::DeleteIn(*folder, temp);
      throw EBackupError("Cannot " + what + " \"" + shown + "\". Another file stands at \"" +
                         Shown(MainAnchor(), existing) + "\" now.");
    }
    // One rename replaces a file or a link standing there, and never a folder.
    err = platform::RenameIn(*folder, temp, name);
  }
  if (err) {
    platform::DeleteIn(*folder, temp);
    throw EBackupError(Failure(what, shown, err));
  }
  return true;
}

platform::TFileHandle TPlacement::OpenPlacedFile(const std::string& relative) {
  std::string name;
  auto folder = FolderOf(relative, false, "open file", name);
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFileIn(*folder, name, err);
  if (!file) throw EBackupError(Failure("open file", Shown(MainAnchor(), relative), err));
  return file;
}

std::string TPlacement::Finish(bool durable, const std::function<void()>& keepServing) {
  if (FFinished) return {};
  FFinished = true;
  std::string failure;
  auto fail = [&](const std::string& text) {
    if (failure.empty()) failure = text;
  };
  try {
    WaitForNames();
  } catch (const ENamingFailed& e) {
    fail(e.what());
  }
  EndNaming();
  const std::optional<std::uint64_t> failedAt = FNamingFailedAt;
  // Deepest first: a folder made read-only must not stop what is done inside it.
  std::vector<std::size_t> order(FFolders.size());
  std::vector<std::size_t> depth(FFolders.size());
  for (std::size_t i = 0; i < FFolders.size(); ++i) {
    order[i] = i;
    const std::string& relative = FFolders[i].Relative;
    depth[i] = relative.empty() ? 0 : 1 + static_cast<std::size_t>(std::count_if(relative.begin(), relative.end(), IsSeparator));
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
  std::size_t done = 0;
  for (std::size_t i : order) {
    if (keepServing && ++done % 256 == 0) keepServing();
    TFolder& folder = FFolders[i];
    std::string shown = Shown(*folder.Anchor, folder.Relative);
    try {
      Split(folder.Relative, 0);
      auto opened = folder.Anchor->Handle ? OpenFolder(*folder.Anchor, FCount, false) : nullptr;
      if (!opened || !*opened || !(platform::FileIdentity(*opened) == folder.Identity)) {
        fail("Cannot set the permissions of \"" + shown + "\". Another folder stands at its name now.");
        continue;
      }
      // Made for a file after one that could not take its name behind the
      // run, where a run that names in turn stops: gone again when empty.
      if (failedAt && folder.MadeAfterFiles && *folder.MadeAfterFiles > *failedAt && FCount > 0) {
        auto parent = OpenFolder(*folder.Anchor, FCount - 1, false);
        if (parent && *parent && platform::RemoveDirectoryIn(*parent, FNames[FCount - 1]) == 0) continue;
      }
      if (platform::TErrorCode err = platform::SetHandleMode(*opened, folder.Mode))
        fail(Failure("set the permissions of", shown, err));
      if (folder.Stamp) platform::SetHandleTime(*opened, *folder.Stamp);  // a stamp that cannot be set is no failure
    } catch (const EBackupError& e) {
      fail(e.what());
    }
  }
  platform::TErrorCode writtenBack = FWriteBack ? FWriteBack->Stop() : 0;
  if (durable && writtenBack) fail(Failure("put on the disk what was written to", MainAnchor().Path, writtenBack));
  if (durable && platform::CanSyncFileSystem())
    for (const auto& anchor : FAnchors)
      if (anchor->Handle)
        if (platform::TErrorCode err = platform::SyncFileSystem(*anchor->Handle))
          fail(Failure("put on the disk what was written to", anchor->Path, err));
  return failure;
}

}  // namespace arv
