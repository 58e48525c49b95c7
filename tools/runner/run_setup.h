// Starting setup and waiting for it, with the signals that would stop the
// runner passed on to it, so that the private folder is removed whatever ends
// the run.
#pragma once

#include <csignal>
#include <string>

namespace arv::runner {

// Holds every signal that would end the runner and can be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ and the others
// like them; and SIGCHLD) for as long as it lives, so that none of them ends
// the runner before it has cleaned up. They
// are taken one at a time: by RunProgram while setup runs, and by Pending()
// while the runner works on its own.
class TStopSignals {
 public:
  TStopSignals();
  // Unblocks the signals; one that asked the runner to stop now ends it with
  // that signal, as it would have without the runner.
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Lets the stop signals through again, for work that catches them itself.
  void Release();
  // Takes a stop signal that arrived meanwhile; true when there is one.
  bool Pending();
  int Received() const { return FReceived; }

 private:
  friend int RunProgram(const std::string& path, TStopSignals& signals);
  sigset_t FHeld, FPrevious;
  int FReceived = 0;
};

// Runs the program at path (no arguments, this environment and working
// directory), passes every stop signal on to it and returns its exit status,
// or 128 + the signal that ended it. Throws std::runtime_error when it cannot
// be started.
int RunProgram(const std::string& path, TStopSignals& signals);

}  // namespace arv::runner
