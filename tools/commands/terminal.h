// What the commands share about the terminal: a progress line, volume
// prompts, the restore component's host for a program without windows.
#pragma once

#include <cstdint>
#include <string>

#include "restore/host.h"

namespace arv::cli {

bool StdinIsTerminal();
bool StderrIsTerminal();

// One line on standard error, redrawn in place: a bar, the percentage, the
// bytes written of all there are, the time left and a name.
class TProgressLine {
 public:
  explicit TProgressLine(bool enabled);
  ~TProgressLine() { Finish(); }
  // total 0 or less: the bytes and the time left are not known, and not shown.
  void Show(int percent, const std::string& name, std::int64_t done = 0, std::int64_t total = 0);
  void Finish();  // ends the line so that what follows starts on a fresh one
  bool enabled() const { return FEnabled; }

 private:
  bool FEnabled;
  bool FDrawn = false;
  int FPercent = -1;
  std::string FName;
  std::int64_t FStart;  // steady-clock milliseconds when the line was made
};

// A byte count as people read it: "812 B", "3.4 KiB", "59.1 MiB", "2.0 GiB".
std::string FormatBytes(std::int64_t bytes);
// The time left at a steady rate, "1:05" or "1:02:05"; empty while it cannot be told yet.
std::string FormatTimeLeft(std::int64_t done, std::int64_t total, std::int64_t elapsedMs);

// Asks on the terminal for the volume at path, disk diskText. True to go on
// (Enter), false to cancel (q or the end of input). Without a disk text the
// path alone is named.
bool AskForVolume(const std::string& path, const std::string& diskText);

// A message on standard error as "arv: MESSAGE", escaped (base/printable.h).
void Say(const std::string& message);
// The name Say puts before a message in place of "arv": the single file's.
void SetProgramName(const std::string& name);

// Boxes become lines on standard error; questions are asked on the terminal
// when there is one and answered Cancel when there is not.
class TTerminalHost : public THost {
 public:
  TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
};

// Ctrl-C asks the running work to stop after the current block instead of
// killing the process halfway through a file.
void InstallInterruptHandler();
bool Interrupted();
// The signal that asked for the stop (SIGINT or SIGTERM; SIGINT on Windows), or 0.
int InterruptSignal();

// A packed stamp as "YYYY-MM-DD HH:MM:SS", or "(invalid stamp)".
std::string FormatStamp(std::int32_t stamp);

}  // namespace arv::cli
