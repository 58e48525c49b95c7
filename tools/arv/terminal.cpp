/*
 * Handles the conversation with the user: progress, messages and prompts go to standard error, and
 * answers come from standard input. Text in messages and prompts passes through Printable before
 * it is written. It also keeps the interrupt flag, which the handler sets and long-running work
 * polls through Interrupted, and formats file stamps for display.
 */
#include "terminal.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "base/platform.h"
#include "base/printable.h"
#include "base/stamp.h"

namespace arv::cli {

namespace {
// Atomic because the handler may set it while other code is reading it. Nothing here clears it, so
// an interrupt stays in force.
std::atomic<bool> interrupted{false};
void OnInterrupt() { interrupted = true; }
constexpr int kBarWidth = 30;
}  // namespace

bool StdinIsTerminal() { return platform::IsTerminal(platform::TConsoleStream::Input); }
bool StderrIsTerminal() { return platform::IsTerminal(platform::TConsoleStream::Error); }

void TProgressLine::Show(int percent, const std::string& name) {
  // Skips redrawing when neither value has changed, which keeps frequent progress calls cheap.
  if (!enabled_ || (percent == percent_ && name == name_)) return;
  percent_ = percent;
  name_ = name;
  // Keeps the end of a long name, where the file name is: 50 bytes become "..." and the last 37,
  // which fill the 40 columns.
  std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
  // At 50 percent, 15 of the 30 cells are filled. The percentage must lie between 0 and 100, or
  // one of the two string lengths below would be negative.
  int filled = percent * kBarWidth / 100;
  // The carriage return draws over the previous line, and the padding to 40 wipes what a longer
  // name left there.
  std::fprintf(stderr, "\r[%s%s] %3d%% %-40s", std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, ' ').c_str(), percent, shown.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TProgressLine::Finish() {
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
  // No real percentage is -1, so the next Show draws even if it repeats the last values.
  percent_ = -1;
  name_.clear();
}

void Say(const std::string& message) { std::fprintf(stderr, "arv: %s\n", Printable(message).c_str()); }

bool AskForVolume(const std::string& path, const std::string& diskText) {
  if (diskText.empty())
    std::fprintf(stderr, "Please insert the volume %s and press Enter to go on, or q and Enter to cancel: ",
                 Printable(path).c_str());
  else
    std::fprintf(stderr, "Please insert disk %s (%s) and press Enter to go on, or q and Enter to cancel: ",
                 Printable(diskText).c_str(), Printable(path).c_str());
  std::fflush(stderr);
  std::string answer;
  // End of input counts as cancel, so a closed standard input cannot keep a caller asking forever.
  if (!std::getline(std::cin, answer)) return false;
  return answer != "q" && answer != "Q";
}

TMsgResult TTerminalHost::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon,
                                     TMsgButtons buttons) {
  std::fprintf(stderr, "%s: %s\n", Printable(caption).c_str(), Printable(text).c_str());
  if (buttons == TMsgButtons::Ok) return TMsgResult::Ok;
  // With nobody there to answer, the question is cancelled rather than left waiting.
  if (!StdinIsTerminal()) return TMsgResult::Cancel;
  std::fprintf(stderr, "Press Enter for OK, or q and Enter for Cancel: ");
  std::string answer;
  if (!std::getline(std::cin, answer) || answer == "q" || answer == "Q") return TMsgResult::Cancel;
  return TMsgResult::Ok;
}

void InstallInterruptHandler() { platform::OnInterrupt(OnInterrupt); }

bool Interrupted() { return interrupted; }

std::string FormatStamp(std::int32_t stamp) {
  // Both the decoding and the conversion to local time can fail; either gives a placeholder text
  // instead of an error.
  auto t = FileDateToDateTime(stamp);
  if (!t) return "(invalid stamp)     ";
  auto tm = platform::LocalTime(*t);
  if (!tm) return "(invalid stamp)     ";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &*tm);
  return buf;
}

}  // namespace arv::cli
