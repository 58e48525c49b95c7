// The program at the head of a single-file installer (product-setup.run). It
// checks the file's digest, unpacks the installer folder into a private
// temporary folder, runs setup from there with the product archive read in
// place from this file, passes setup's exit status on and removes the folder.
// Without a window it installs the product archive straight into a folder,
// and checks or removes an install, as arv extract, verify and uninstall do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/paths.h"
#include "base/platform.h"
#include "base/section_stream.h"
#include "extract_run.h"
#include "installed_commands.h"
#include "terminal.h"
#include "private_dir.h"
#include "restore/backup.h"
#include "restore/placement.h"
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
               "Usage: %s [--target DIR | --verify DIR [--extra] [--events] | --uninstall DIR [--dry-run] |\n"
               "        --extract DIR | --check | --help]\n"
               "\n"
               "Without options: checks this file, unpacks the installer into a private temporary folder,\n"
               "runs it, and removes the folder again when the installer ends. The exit status is the\n"
               "installer's: 0 when everything was installed, 1 when an install ran and did not\n"
               "complete, 2 when the installer was left before anything was installed.\n"
               "\n"
               "  --target DIR     install the product into DIR without a window (a server, a script):\n"
               "                   progress on a terminal, quiet otherwise; status 0 when everything was\n"
               "                   installed, 1 when the install did not complete, 2 when it could not\n"
               "                   start, 130 or 143 when Ctrl-C or SIGTERM stopped it\n"
               "  --verify DIR     check what was installed in DIR against its install record: one line per\n"
               "                   missing, changed or differing item; status 0 when it matches, 1 when not,\n"
               "                   2 when DIR has no record; --extra also names what the install did not\n"
               "                   bring, --events prints one tab-separated line per finding\n"
               "  --uninstall DIR  remove what was installed in DIR: files still as installed, then the\n"
               "                   folders the install made once empty; a changed file is kept and named;\n"
               "                   status 0 when all is gone, 1 when something was kept, 2 without a record;\n"
               "                   --dry-run says what it would do and removes nothing\n"
               "  --extract DIR    only unpack the installer folder (setup, its libraries, its data and the\n"
               "                   archive setup.arv) into DIR; start it later with DIR/setup\n"
               "  --check          verify the file's digest and run nothing: status 0 when it is intact,\n"
               "                   1 when it is damaged\n"
               "  --help           show this text\n"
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

bool OnTerminal() { return platform::IsTerminal(platform::TConsoleStream::Error); }

// Unpacks the installer folder into dir through place. The archive keeps no
// permissions: setup, the folder's one program, is made executable as it is
// created, everything else readable by all who may read the folder.
void UnpackFolder(const std::string& self, const runfile::TLayout& l, const std::string& dir, TPlacement& place,
                  TStopSignals& stops) {
  TSectionStream folder({self, l.FolderOffset, l.FolderLength});
  TBackupFile unpack;
  unpack.SetRestoreFullPath(true);
  unpack.SetSourceStream(&folder);
  unpack.SetPlacement(&place);
  const std::string setup = RestoreDirectory(dir) + "setup";
  unpack.OnRestoreFile = [&place, &setup](TObject*, std::string& path, std::int32_t, bool&) {
    place.SetNextFileMode(path == setup ? 0755 : 0644);
  };
  unpack.OnError = [](TObject*, std::int32_t, std::string) {};  // reported below, with its detail
  unpack.OnProgress = [&stops](TObject*, std::string, TPercentage, bool& goOn) {
    if (stops.Pending()) goOn = false;
  };
  bool ok = unpack.Restore(":STREAM", dir);
  if (stops.Received()) throw std::runtime_error("stopped");
  if (!ok)
    throw std::runtime_error("cannot unpack the installer into " + dir + ": " +
                             (unpack.ErrorDetail().empty() ? ErrorText(unpack.ErrorCode()) : unpack.ErrorDetail()));
}

// Copies the product archive to dir/setup.arv as a new file of ours, which
// takes its name only when complete: a hard link, a FIFO or a link standing
// at the name is replaced, never written through or waited on.
void CopyProduct(const std::string& self, const runfile::TLayout& l, const std::string& dir, TPlacement& place) {
  TSectionStream product({self, l.ProductOffset, l.ProductLength});
  const std::string target = RestoreDirectory(dir) + "setup.arv";
  TPlacedFile placed;
  place.SetNextFileMode(0644);
  TFileStream out(target, place.CreateFile(target, placed));
  try {
    std::string buffer(1 << 20, '\0');
    while (std::size_t got = product.Read(buffer.data(), buffer.size())) out.Write(buffer.data(), got);
  } catch (...) {
    place.AbortFile(placed, out.TakeHandle());
    throw;
  }
  place.CommitFile(placed, out.TakeHandle());
}

int Extract(const std::string& self, const std::string& dir, TStopSignals& stops) {
  runfile::TRunFile run = Verified(self);
  fs::create_directories(dir);
  TPlacement place(dir);
  UnpackFolder(self, run.Layout, dir, place, stops);
  CopyProduct(self, run.Layout, dir, place);
  std::string failure = place.Finish(true);
  if (!failure.empty()) throw std::runtime_error(failure);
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
              static_cast<long long>(run.Size), static_cast<long long>(run.Layout.FolderLength),
              static_cast<long long>(run.Layout.ProductLength));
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
  {
    TPlacement place(dir.path());
    UnpackFolder(self, run.Layout, dir.path(), place, stops);
    std::string failure = place.Finish(false);
    if (!failure.empty()) throw std::runtime_error(failure);
  }
  ::setenv(kArchiveSectionVariable,
           FormatSection({self, run.Layout.ProductOffset, run.Layout.ProductLength}).c_str(), 1);
  try {
    return RunProgram(dir.path() + "/setup", stops);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return kExitCannotStart;
  }
}

// Installs the product archive this file carries into dir, read in place, as
// arv extract restores an archive.
int InstallInto(const std::string& self, const std::string& dir, TStopSignals& stops) {
  runfile::TRunFile run = Verified(self);
  TSectionStream product({self, run.Layout.ProductOffset, run.Layout.ProductLength});
  cli::TExtractArgs args;
  args.Dir = dir;
  args.Source = &product;
  // The restore stops itself on Ctrl-C and SIGTERM, between two blocks.
  stops.Release();
  return cli::Extract(args);
}

int Main(int argc, char** argv, TStopSignals& stops) {
  if (argc > 0) name = fs::path(argv[0]).filename().string();
  cli::SetProgramName(name);
  std::string option = argc > 1 ? argv[1] : "";
  if (option == "--help" || option == "-h") {
    Usage(stdout);
    return 0;
  }
  bool withDir = argc >= 3 && (option == "--extract" || option == "--target" || option == "--verify" ||
                               option == "--uninstall");
  // After the folder, the options arv verify and arv uninstall take, each once at most.
  bool extra = false, events = false, dryRun = false, known = true;
  for (int i = 3; withDir && i < argc; ++i) {
    std::string flag = argv[i];
    bool* seen = option == "--verify" && flag == "--extra"       ? &extra
                 : option == "--verify" && flag == "--events"    ? &events
                 : option == "--uninstall" && flag == "--dry-run" ? &dryRun
                                                                  : nullptr;
    if (!seen || *seen) {
      known = false;
      break;
    }
    *seen = true;
  }
  if (!known || !(argc == 1 || withDir || (option == "--check" && argc == 2))) {
    Usage(stderr);
    return kExitCannotRun;
  }
  try {
    if (option == "--verify") return cli::VerifyInstalled(argv[2], extra, events);
    if (option == "--uninstall") return cli::UninstallInstalled(argv[2], dryRun);
    std::string self = SelfPath(argv[0]);
    if (option == "--target") return InstallInto(self, argv[2], stops);
    if (option == "--extract") return Extract(self, argv[2], stops);
    if (option == "--check") return Check(self);
    return Install(self, stops);
  } catch (const std::exception& e) {
    if (!stops.Received()) std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return option == "--check" ? kExitDamaged : kExitCannotRun;
  }
}

}  // namespace

}  // namespace arv::runner

int main(int argc, char** argv) {
  arv::runner::TStopSignals stops;
  return arv::runner::Main(argc, argv, stops);
}
