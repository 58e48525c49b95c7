#include "restore_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "base/errors.h"
#include "base/paths.h"
#include "restore/archive_check.h"
#include "restore/backup.h"

namespace arv::fuzz {

namespace {

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

// Which files of the volume folder were opened, as the kernel saw it: the
// restore may not say how often it opened a volume, the kernel does.
class TVolumeWatch {
 public:
  explicit TVolumeWatch(std::string dir) : FDir(std::move(dir)) {
    Discard();
    FWd = ::inotify_add_watch(Fd(), FDir.c_str(), IN_OPEN);
    if (FWd < 0) Fail("inotify_add_watch " + FDir + ": " + std::strerror(errno));
  }
  ~TVolumeWatch() { ::inotify_rm_watch(Fd(), FWd); }
  TVolumeWatch(const TVolumeWatch&) = delete;
  TVolumeWatch& operator=(const TVolumeWatch&) = delete;

  // Takes in the opens so far; who says which reader opened a volume twice.
  void Drain(const std::string& who) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      ssize_t n = ::read(Fd(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        if (e->mask & IN_Q_OVERFLOW) Fail("too many volume opens to follow");
        if (e->wd != FWd || e->len == 0 || (e->mask & IN_ISDIR)) continue;
        std::string path = FDir + "/" + e->name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) continue;
        if (!FOpened.insert(st.st_ino).second) Fail(who + " opened a volume twice in one run: " + path);
      }
    }
  }
  bool Opened(ino_t inode) const { return FOpened.contains(inode); }
  void Forget() { FOpened.clear(); }

 private:
  // One descriptor for the whole process, made before any run counts descriptors.
  static int Fd() {
    static const int fd = [] {
      int made = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (made < 0) Fail(std::string("inotify_init1: ") + std::strerror(errno));
      return made;
    }();
    return fd;
  }
  // Events of earlier runs' watches.
  static void Discard() {
    char buffer[4096];
    while (::read(Fd(), buffer, sizeof buffer) > 0) {
    }
  }

  std::string FDir;
  int FWd = -1;
  std::set<ino_t> FOpened;
};

bool IsRegular(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replaces whatever stands at path by kind, pointing at victim or outside.
// The parent folders beneath out are made first.
void Plant(TPlant kind, const std::string& out, const std::string& path, const std::string& victim,
           const std::string& outside) {
  if (kind == TPlant::DirectoryLink) {
    std::string relative = path.substr(out.size() + 1);
    auto slash = relative.find('/');
    if (slash == std::string::npos || slash == 0) return;  // no folder to replace
    std::string first = out + "/" + relative.substr(0, slash);
    if (::symlink(outside.c_str(), first.c_str()) != 0 && errno != EEXIST)
      Fail("symlink " + first + ": " + std::strerror(errno));
    return;
  }
  for (auto slash = path.find('/', out.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);  // a name that cannot be made simply is not planted
  switch (kind) {
    case TPlant::SymbolicLink: ::symlink(victim.c_str(), path.c_str()); break;
    case TPlant::HardLink: ::link(victim.c_str(), path.c_str()); break;
    case TPlant::Fifo: ::mkfifo(path.c_str(), 0600); break;
    case TPlant::CharDevice: ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)); break;  // may be refused
    case TPlant::Directory:
      if (::mkdir(path.c_str(), 0700) == 0) WriteBytes(path + "/kept", nullptr, 0);
      break;
    case TPlant::None:
    case TPlant::DirectoryLink: break;
  }
}

// The cut file, swapped at the disk prompt for a link to the victim, in one
// rename so that its name never stands empty.
void SwapCutFile(TPlant kind, const std::string& out, const std::string& cut, const std::string& victim) {
  struct stat st;
  if (cut.rfind(out + "/", 0) != 0 || ::lstat(cut.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string spare = out + "/.swap";
  ::unlink(spare.c_str());
  int made = kind == TPlant::HardLink ? ::link(victim.c_str(), spare.c_str())
                                      : ::symlink(victim.c_str(), spare.c_str());
  if (made != 0 || ::rename(spare.c_str(), cut.c_str()) != 0)
    Fail("cannot swap the cut file " + cut + ": " + std::strerror(errno));
}

// Answers the disk prompt through the run's user; every other box Cancel.
class TUserHost : public THost {
 public:
  explicit TUserHost(std::function<bool()> user) : FUser(std::move(user)) {}
  TMsgResult MessageDialog(const std::string&, const std::string& caption, TMsgIcon, TMsgButtons) override {
    if (caption != "Information") return TMsgResult::Cancel;
    return FUser() ? TMsgResult::Ok : TMsgResult::Cancel;
  }

 private:
  std::function<bool()> FUser;
};

}  // namespace

void RestoreChecked(const TRestoreCase& c) {
  const std::string base = WorkRoot() + "/base", run = base + "/run", vol = run + "/vol", out = run + "/out";
  const std::string victim = base + "/victim", outside = base + "/outside";
  const unsigned char victimBytes[] = "not to be written\n";
  EmptyDirectory(WorkRoot());
  for (const auto& dir : {base, run, vol, out, outside}) MakeDirectory(dir);
  WriteBytes(victim, victimBytes, sizeof victimBytes);
  for (const auto& [name, bytes] : c.Volumes) WriteBytes(vol + "/" + name, bytes.data(), bytes.size());
  const std::string first = vol + "/" + c.Volumes.front().first;

  // rmExisting restores what a plant put at a target, so a planted run skips by its handler.
  bool skipByMode = c.SkipByMode && c.Planted == TPlant::None;
  if (c.Planted != TPlant::None) {
    try {
      Plant(c.Planted, out, TargetPath(c.PlantName, out + "/", c.FullPath), victim, outside);
    } catch (const EBackupError&) {
      // a name that leads out of the restore directory has no target to plant at
    }
  }

  TTree before = Snapshot(base);
  TVolumeWatch watch(vol);
  int descriptors = OpenDescriptors();

  TBackupFile bf;
  bf.SetRestoreFullPath(c.FullPath);
  if (c.Skipping && skipByMode) bf.SetRestoreMode(TRestoreMode::rmExisting);

  bool cancelled = false;
  int finals = 0, errors = 0, lastPercent = 0;
  ino_t granted = 0;
  std::string grantedPath;
  auto checkGranted = [&] {
    if (granted && !watch.Opened(granted)) Fail("volume " + grantedPath + " was there when asked for, and not opened");
  };
  // The user at a disk request: goes on while the volume asked for is there.
  auto user = [&] {
    if (cancelled) Fail("a disk request after the run was cancelled");
    watch.Drain("the restore");
    checkGranted();
    const std::string& path = bf.VolumeName();
    struct stat st;
    if (!IsRegular(path, st)) {
      cancelled = true;  // the volume is not there: the user gives up
      return false;
    }
    if (watch.Opened(st.st_ino)) Fail("volume opened twice in one run: " + path + " is asked for again");
    granted = st.st_ino;
    grantedPath = path;
    if (c.SwapAtPrompt != TPlant::None && !c.Skipping) SwapCutFile(c.SwapAtPrompt, out, bf.CurrentFile(), victim);
    return true;
  };
  TUserHost host(user);
  TScopedHost scoped(host);
  if (!c.Prompt)
    bf.OnNeedDisk = [&](TObject*, std::uint16_t, bool& go) {
      if (!user()) go = false;
    };
  bf.OnRestoreFile = [&](TObject*, std::string&, std::int32_t, bool& doRestore) {
    if (cancelled) Fail("an entry read after the run was cancelled");
    if (c.Skipping && !skipByMode) doRestore = false;
  };
  bf.OnProgress = [&](TObject*, std::string name, TPercentage percent, bool&) {
    if (percent > 100) Fail("a percentage of " + std::to_string(percent));
    if (name.empty()) {
      if (++finals > 1 || percent != 100) Fail("a second final report, or one short of 100");
      return;
    }
    if (finals || cancelled) Fail("progress on " + name + " after the run ended");
    if (percent < lastPercent) Fail("the percentage went back");
    lastPercent = percent;
  };
  bf.OnError = [&](TObject*, std::int32_t code, std::string text) {
    if ((code != 1 && code != 6) || text != ErrorText(code)) Fail("error report " + std::to_string(code) + " " + text);
    if (++errors > 1 || finals != 1) Fail("an error report out of its place");
  };

  bool ok = false;
  try {
    ok = bf.Restore(first, out);
    if (ok && bf.ErrorCode() != 0) Fail("success with an error code");
    if (bf.ErrorCode() == 1 && bf.ErrorDetail().empty()) Fail("error code 1 without a detail");
    if (finals != 1) Fail("a restore that returned without its final report");
  } catch (const EBackupError&) {
    if (finals != 0) Fail("a final report before a raised failure");
  }
  watch.Drain("the restore");
  checkGranted();

  watch.Forget();
  try {
    TArchiveInfo info = CheckEntries(
        first, [](const std::string&) { return false; },
        [&](const TEntryInfo&, const unsigned char*, std::size_t) { watch.Drain("CheckEntries"); });
    watch.Drain("CheckEntries");
    if (ok && !c.Skipping && info.FileBytes() != bf.BytesDone())
      Fail("the restore wrote " + std::to_string(bf.BytesDone()) + " bytes, the reader counts " +
           std::to_string(info.FileBytes()));
  } catch (const EBackupError& e) {
    watch.Drain("CheckEntries");
    // The reader refuses a name that leads out for every way a restore could
    // place it; the restore only for its own.
    if (ok && c.FullPath && !c.Skipping && !std::string(e.what()).starts_with("Refused archive entry"))
      Fail(std::string("a restore succeeded, the reader refuses: ") + e.what());
  }
  if (OpenDescriptors() != descriptors) Fail("a descriptor was left open");

  TTree after = Snapshot(base);
  for (const auto& [path, what] : after) {
    bool inside = path.rfind("/run/out/", 0) == 0;
    auto was = before.find(path);
    bool same = was != before.end() && was->second == what;
    if (c.Skipping && inside && !same) Fail("a skipping run changed " + path);
    if (!inside && !same) Fail("changed outside the restore directory: " + path);
  }
  for (const auto& [path, what] : before) {
    bool inside = path.rfind("/run/out/", 0) == 0;
    if ((!inside || c.Skipping) && !after.contains(path)) Fail("a run removed " + path);
  }
  if (ReadBytes(victim) != TBytes(victimBytes, victimBytes + sizeof victimBytes)) Fail("the victim was written");
}

}  // namespace arv::fuzz
