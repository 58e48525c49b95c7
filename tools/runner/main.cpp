// The program at the head of a single-file installer (product-setup.run). It
// checks the file's digest, unpacks the installer folder into a private
// temporary folder, runs setup from there with the product archive read in
// place from this file, passes setup's exit status on and removes the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/platform.h"
#include "base/section_stream.h"
#include "private_dir.h"
#include "restore/backup.h"
#include "run_file.h"
#include "run_setup.h"

namespace arv::runner {

namespace {

namespace fs = std::filesystem;

constexpr int kExitDamaged = 1;        // --check: the file is not intact
constexpr int kExitCannotRun = 2;      // the runner could not get setup going, or a usage error
constexpr int kExitCannotStart = 127;  // setup itself could not be started

std::string name = "product-setup.run";  // this file's name, for messages

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: %s [--extract DIR | --check | --help]\n"
               "\n"
               "Without options: checks this file, unpacks the installer into a private temporary folder,\n"
               "runs it, and removes the folder again when the installer ends. The exit status is the\n"
               "installer's: 0 when everything was installed, 1 when an install ran and did not\n"
               "complete, 2 when the installer was left before anything was installed.\n"
               "\n"
               "  --extract DIR  only unpack the installer folder (setup, its libraries, its data and the\n"
               "                 archive setup.arv) into DIR; start it later with DIR/setup\n"
               "  --check        verify the file's digest and run nothing: status 0 when it is intact,\n"
               "                 1 when it is damaged\n"
               "  --help         show this text\n"
               "\n"
               "Exit status 2 also when the installer could not be started (a damaged file, no display,\n"
               "no room for the temporary folder, a wrong option); 127: its program could not be run.\n",
               name.c_str());
}

std::string SelfPath(const char* argv0) {
  std::string self = platform::ExecutablePath();
  if (!self.empty()) return self;
  // Without /proc: the path the program was started by.
  std::error_code ec;
  fs::path given = fs::absolute(argv0, ec);
  if (!ec && std::strchr(argv0, '/')) return given.string();
  throw std::runtime_error("cannot find this program's own file (is /proc mounted?)");
}

runfile::TRunFile Verified(const std::string& self) {
  runfile::TRunFile run = runfile::ReadRunFile(self);
  if (!run.Intact())
    throw std::runtime_error(name + " is damaged: its digest does not match its contents. Download it again.");
  return run;
}

bool OnTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// Unpacks the installer folder into dir and lets setup run.
void UnpackFolder(const std::string& self, const runfile::TLayout& l, const std::string& dir, TStopSignals& stops) {
  TSectionStream folder({self, l.folderOffset, l.folderLength});
  TBackupFile unpack;
  unpack.SetRestoreFullPath(true);
  unpack.SetSourceStream(&folder);
  unpack.OnError = [](TObject*, std::int32_t, std::string) {};  // reported below, with its detail
  unpack.OnProgress = [&stops](TObject*, std::string, TPercentage, bool& goOn) {
    if (stops.Pending()) goOn = false;
  };
  bool ok = unpack.Restore(":STREAM", dir);
  if (stops.received()) throw std::runtime_error("stopped");
  if (!ok)
    throw std::runtime_error("cannot unpack the installer into " + dir + ": " +
                             (unpack.ErrorDetail().empty() ? ErrorText(unpack.ErrorCode()) : unpack.ErrorDetail()));
  // The archive keeps no permissions; setup is the folder's one program. It is
  // opened without following a link, so that only the file the restore made
  // becomes executable.
  std::string setup = dir + "/setup";
  int fd = ::open(setup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  std::string why;
  if (fd < 0 || ::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "it is not a regular file";
  else if (::fchmod(fd, 0755) != 0) why = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  if (!why.empty()) throw std::runtime_error("cannot make " + setup + " executable: " + why);
}

// A file of ours under a scratch name: closed, and removed unless it took its name.
struct TScratchFile {
  std::string path;
  int fd = -1;
  bool placed = false;
  ~TScratchFile() {
    if (fd >= 0) ::close(fd);
    if (!placed) ::unlink(path.c_str());
  }
};

// Copies the product archive to dir/setup.arv as a new file of ours: written
// under a fresh name made exclusively in dir, and renamed over the name only
// when complete, so that a hard link, a FIFO or a link standing at the name is
// replaced, never written through or waited on.
void CopyProduct(const std::string& self, const runfile::TLayout& l, const std::string& dir) {
  TSectionStream product({self, l.productOffset, l.productLength});
  TScratchFile out{dir + "/.setup.arv-XXXXXX"};
  out.fd = ::mkostemp(out.path.data(), O_CLOEXEC);
  if (out.fd < 0) {
    out.placed = true;  // nothing was made
    throw std::runtime_error("cannot write in " + dir + ": " + std::strerror(errno));
  }
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("cannot " + what + " " + dir + "/setup.arv: " + std::strerror(errno));
  };
  std::string buffer(1 << 20, '\0');
  while (std::size_t got = product.Read(buffer.data(), buffer.size()))
    for (std::size_t done = 0; done < got;) {
      ssize_t n = ::write(out.fd, buffer.data() + done, got - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("write");
      done += static_cast<std::size_t>(n);
    }
  // mkstemp made it 0600; an archive is for anyone who may read the folder.
  if (::fchmod(out.fd, 0644) != 0 || ::fsync(out.fd) != 0) fail("write");
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) fail("write");
  if (::rename(out.path.c_str(), (dir + "/setup.arv").c_str()) != 0) fail("put in place");
  out.placed = true;
}

int Extract(const std::string& self, const std::string& dir, TStopSignals& stops) {
  runfile::TRunFile run = Verified(self);
  fs::create_directories(dir);
  UnpackFolder(self, run.layout, dir, stops);
  CopyProduct(self, run.layout, dir);
  std::printf("%s: the installer folder; start it with %s/setup\n", dir.c_str(), dir.c_str());
  return 0;
}

int Check(const std::string& self) {
  runfile::TRunFile run = runfile::ReadRunFile(self);
  if (!run.Intact()) {
    std::fprintf(stderr, "%s: damaged: its digest does not match its contents\n", name.c_str());
    return kExitDamaged;
  }
  std::printf("%s: intact (%lld bytes: installer %lld, product archive %lld)\n", name.c_str(),
              static_cast<long long>(run.size), static_cast<long long>(run.layout.folderLength),
              static_cast<long long>(run.layout.productLength));
  return 0;
}

// The installer shows windows; say so plainly before unpacking anything when it cannot.
bool DisplayAvailable() {
  for (const char* v : {"DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* s = std::getenv(v); s && *s) return true;
  return false;
}

int Install(const std::string& self, TStopSignals& stops) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "%s: cannot show the installer: no display (DISPLAY is not set).\n"
                 "Start it from a terminal inside your desktop session, or log in with ssh -X so that the\n"
                 "display is forwarded. To look inside without running it: %s --extract DIR\n",
                 name.c_str(), name.c_str());
    return kExitCannotRun;
  }
  runfile::TRunFile run = Verified(self);
  TPrivateDir dir("arv-setup-");
  if (OnTerminal()) std::fprintf(stderr, "%s: unpacking the installer into %s\n", name.c_str(), dir.path().c_str());
  UnpackFolder(self, run.layout, dir.path(), stops);
  ::setenv(kArchiveSectionVariable,
           FormatSection({self, run.layout.productOffset, run.layout.productLength}).c_str(), 1);
  try {
    return RunProgram(dir.path() + "/setup", stops);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return kExitCannotStart;
  }
}

int Main(int argc, char** argv, TStopSignals& stops) {
  if (argc > 0) name = fs::path(argv[0]).filename().string();
  std::string option = argc > 1 ? argv[1] : "";
  if (option == "--help" || option == "-h") {
    Usage(stdout);
    return 0;
  }
  bool extract = option == "--extract" && argc == 3;
  if (!(argc == 1 || extract || (option == "--check" && argc == 2))) {
    Usage(stderr);
    return kExitCannotRun;
  }
  try {
    std::string self = SelfPath(argv[0]);
    if (extract) return Extract(self, argv[2], stops);
    if (option == "--check") return Check(self);
    return Install(self, stops);
  } catch (const std::exception& e) {
    if (!stops.received()) std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return option == "--check" ? kExitDamaged : kExitCannotRun;
  }
}

}  // namespace

}  // namespace arv::runner

int main(int argc, char** argv) {
  arv::runner::TStopSignals stops;
  return arv::runner::Main(argc, argv, stops);
}
