// What the kernel alone costs to make 100,000 tiny files the way an install
// makes them, and whether that work spreads over two threads. No archive,
// no decoding: the files' bytes are a constant. Each way makes 100 folders of
// 1,000 files of 10 to 500 bytes under a fresh folder, then syncs the
// filesystem, and prints the time of each part.
//
//   file_creation DIR [ROUNDS [WAY,...]]
//
// The ways:
//   install      one thread, each file as the restore makes it: a look at the
//                run's top folder, openat(O_TMPFILE), write, futimens,
//                linkat, close
//   split        the same calls on two threads: nameless files opened,
//                written and stamped up to 64 ahead on a second thread, looked
//                at, linked and closed in order on the first
//   open-ahead   only the openat(O_TMPFILE) on a second thread, up to 64
//                ahead, in the top folder (a nameless file can take its name
//                in any folder of the filesystem); write, futimens, the look,
//                linkat and close in order on the first
//   two-whole    two threads each making whole files as install does, every
//                other file of each folder
//   by-name      one thread, what unzip does: openat by the final name,
//                write, futimens, close (no temporary name: a cut file would
//                stand under its name)
//   split-sync   split, with a third thread syncing the filesystem every
//                20 ms meanwhile, as the install does
//   wide         split over three preparing threads, each taking every
//                third file
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFolders = 100, kFilesPerFolder = 1000, kFiles = kFolders * kFilesPerFolder;
constexpr long kAhead = 64;
constexpr timespec kStamp[2] = {{1578830400, 0}, {1578830400, 0}};
char gBytes[500];

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point from) { return std::chrono::duration<double>(TClock::now() - from).count(); }

void Check(bool ok, const char* what) {
  if (ok) return;
  std::perror(what);
  std::exit(1);
}

std::size_t SizeOf(int file) { return 10 + static_cast<std::size_t>(file * 37) % 490; }
std::string NameOf(int file) {
  char name[32];
  std::snprintf(name, sizeof name, "f%02d%04d.txt", file / kFilesPerFolder, file % kFilesPerFolder);
  return name;
}

struct TTree {
  int Top = -1;
  std::vector<int> Folders;
};

TTree MakeFolders(const std::string& root) {
  TTree tree;
  Check(::mkdir(root.c_str(), 0755) == 0, root.c_str());
  tree.Top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(tree.Top >= 0, "open top");
  for (int d = 0; d < kFolders; ++d) {
    char name[16];
    std::snprintf(name, sizeof name, "t%02d", d);
    Check(::mkdirat(tree.Top, name, 0755) == 0, "mkdirat");
    tree.Folders.push_back(::openat(tree.Top, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Check(tree.Folders.back() >= 0, "open folder");
  }
  return tree;
}

void LookAtTop(const TTree& tree) {
  struct stat st;
  Check(::fstatat(tree.Top, ".", &st, AT_SYMLINK_NOFOLLOW) == 0, "fstatat");
}

void WriteAndStamp(int fd, int file) {
  Check(::write(fd, gBytes, SizeOf(file)) == static_cast<ssize_t>(SizeOf(file)), "write");
  Check(::futimens(fd, kStamp) == 0, "futimens");
}

int OpenNameless(const TTree& tree, int file) {
  int fd = ::openat(tree.Folders[file / kFilesPerFolder], ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0644);
  Check(fd >= 0, "openat O_TMPFILE");
  WriteAndStamp(fd, file);
  return fd;
}

void Publish(const TTree& tree, int file, int fd) {
  LookAtTop(tree);
  Check(::linkat(fd, "", tree.Folders[file / kFilesPerFolder], NameOf(file).c_str(), AT_EMPTY_PATH) == 0, "linkat");
  ::close(fd);
}

void Install(const TTree& tree) {
  for (int f = 0; f < kFiles; ++f) Publish(tree, f, OpenNameless(tree, f));
}

// Files prepared up to kAhead each ahead on further threads (prepare
// gives the open file; thread t takes every threads-th file from t on),
// finished in order on this one.
template <class TPrepare, class TFinish>
void Ahead(TPrepare prepare, TFinish finish, int threads = 1) {
  const long window = kAhead * threads;
  std::vector<int> ready(static_cast<std::size_t>(window));
  std::vector<std::atomic<long>> prepared(static_cast<std::size_t>(threads));
  std::atomic<long> taken{0};
  std::vector<std::thread> ahead;
  for (int t = 0; t < threads; ++t)
    ahead.emplace_back([&, t] {
      for (int f = t; f < kFiles; f += threads) {
        while (f - taken.load(std::memory_order_acquire) >= window) sched_yield();
        ready[f % window] = prepare(f);
        prepared[t].store(f + 1, std::memory_order_release);
      }
    });
  for (int f = 0; f < kFiles; ++f) {
    while (prepared[f % threads].load(std::memory_order_acquire) <= f) sched_yield();
    int fd = ready[f % window];
    taken.store(f + 1, std::memory_order_release);
    finish(f, fd);
  }
  for (auto& thread : ahead) thread.join();
}

void Split(const TTree& tree) {
  Ahead([&](int f) { return OpenNameless(tree, f); }, [&](int f, int fd) { Publish(tree, f, fd); });
}

// The same as Split, with a third thread putting on the disk what is written
// meanwhile, so that the final syncfs finds little left.
void SplitSyncing(const TTree& tree) {
  std::atomic<bool> done{false};
  std::thread syncer([&] {
    while (!done.load()) {
      ::syncfs(tree.Top);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  Split(tree);
  done = true;
  syncer.join();
}

void Wide(const TTree& tree) {
  Ahead([&](int f) { return OpenNameless(tree, f); }, [&](int f, int fd) { Publish(tree, f, fd); }, 3);
}

void OpenAhead(const TTree& tree) {
  Ahead(
      [&](int) {
        int fd = ::openat(tree.Top, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0644);
        Check(fd >= 0, "openat O_TMPFILE");
        return fd;
      },
      [&](int f, int fd) {
        WriteAndStamp(fd, f);
        Publish(tree, f, fd);
      });
}

void TwoWhole(const TTree& tree) {
  auto half = [&](int first) {
    for (int f = first; f < kFiles; f += 2) Publish(tree, f, OpenNameless(tree, f));
  };
  std::thread other(half, 1);
  half(0);
  other.join();
}

void ByName(const TTree& tree) {
  for (int f = 0; f < kFiles; ++f) {
    int fd = ::openat(tree.Folders[f / kFilesPerFolder], NameOf(f).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "openat");
    WriteAndStamp(fd, f);
    ::close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: file_creation DIR [ROUNDS [WAY,...]]\n  times the kernel's making of 100,000 tiny files in DIR/<way>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = argc >= 3 ? std::atoi(argv[2]) : 3;
  for (char& c : gBytes) c = 'a';
  std::filesystem::create_directories(dir);
  struct TWay {
    const char* Name;
    void (*Make)(const TTree&);
  } const ways[] = {{"install", Install}, {"split", Split}, {"open-ahead", OpenAhead}, {"two-whole", TwoWhole}, {"by-name", ByName}, {"split-sync", SplitSyncing}, {"wide", Wide}};
  std::vector<TWay> chosen;
  for (const TWay& way : ways)
    if (argc < 4 || (std::string(",") + argv[3] + ",").find(std::string(",") + way.Name + ",") != std::string::npos)
      chosen.push_back(way);
  std::printf("%-10s %8s %8s %8s\n", "way", "make s", "sync s", "total s");
  for (int round = 0; round < rounds; ++round) {
    for (const TWay& way : chosen) {
      const std::string root = dir + "/" + way.Name;
      std::filesystem::remove_all(root);
      ::sync();
      TTree tree = MakeFolders(root);
      auto start = TClock::now();
      way.Make(tree);
      double make = Seconds(start);
      auto syncStart = TClock::now();
      Check(::syncfs(tree.Top) == 0, "syncfs");
      double sync = Seconds(syncStart);
      std::printf("%-10s %8.2f %8.2f %8.2f\n", way.Name, make, sync, make + sync);
      std::fflush(stdout);
      for (int folder : tree.Folders) ::close(folder);
      ::close(tree.Top);
    }
  }
  for (const TWay& way : chosen) std::filesystem::remove_all(dir + "/" + way.Name);
  return 0;
}
