#include "run_setup.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace arv::runner {

namespace {

// Every signal whose default action ends the process and that can be caught
// and comes from outside: whichever of them ends the runner, the folder goes
// first. The faults a program raises in itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT from abort) cannot be held and are left
// alone; SIGKILL and SIGSTOP cannot be caught at all.
sigset_t StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM,
                SIGPROF, SIGIO, SIGPWR, SIGSTKFLT})
    sigaddset(&stops, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&stops, s);
  return stops;
}

bool IsStop(int sig) {
  static const sigset_t stops = StopSignals();
  return sigismember(&stops, sig) == 1;
}

struct TSpawnAttributes {
  posix_spawnattr_t Attr;
  TSpawnAttributes() { posix_spawnattr_init(&Attr); }
  ~TSpawnAttributes() { posix_spawnattr_destroy(&Attr); }
};

}  // namespace

TStopSignals::TStopSignals() {
  // A parent that ignores SIGCHLD would have children reaped unseen.
  std::signal(SIGCHLD, SIG_DFL);
  FHeld = StopSignals();
  sigaddset(&FHeld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &FHeld, &FPrevious);
}

TStopSignals::~TStopSignals() {
  if (FReceived) {
    std::signal(FReceived, SIG_DFL);
    sigprocmask(SIG_SETMASK, &FPrevious, nullptr);
    std::raise(FReceived);
  }
  sigprocmask(SIG_SETMASK, &FPrevious, nullptr);
}

void TStopSignals::Release() { sigprocmask(SIG_SETMASK, &FPrevious, nullptr); }

bool TStopSignals::Pending() {
  sigset_t stops = StopSignals();
  timespec now{0, 0};
  int sig = sigtimedwait(&stops, nullptr, &now);
  if (sig > 0 && !FReceived) FReceived = sig;
  return FReceived != 0;
}

int RunProgram(const std::string& path, TStopSignals& signals) {
  TSpawnAttributes spawn;
  sigset_t defaults = StopSignals();
  posix_spawnattr_setsigmask(&spawn.Attr, &signals.FPrevious);
  posix_spawnattr_setsigdefault(&spawn.Attr, &defaults);
  posix_spawnattr_setflags(&spawn.Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &spawn.Attr, argv, environ); rc != 0)
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
  int status = 0;
  for (;;) {
    siginfo_t info;
    int sig = sigwaitinfo(&signals.FHeld, &info);
    if (sig < 0) continue;  // EINTR
    if (IsStop(sig)) {
      if (!signals.FReceived) signals.FReceived = sig;
      ::kill(pid, sig);
      continue;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace arv::runner
