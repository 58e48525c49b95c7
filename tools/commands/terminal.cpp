/*
 * Talks to the person at the terminal: messages, prompts and the progress line go to standard
 * error, and answers come from standard input, whose end counts as cancel. Two file-level
 * variables are shared: the name put before messages and the last signal received. The signal
 * handler only stores the number, so running work has to poll for it. A progress line remembers
 * what it last drew and skips a redraw that would repeat it.
 */
#include "terminal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "base/platform.h"
#include "base/printable.h"
#include "base/stamp.h"

namespace arv::cli {

namespace {
// The signal that asked for the stop, 0 while none has.
std::atomic<int> ReceivedSignal{0};
// The exit status names the signal that came.
void OnSignal(int sig) { ReceivedSignal = sig; }
constexpr int kBarWidth = 30;
}  // namespace

bool StdinIsTerminal() { return platform::IsTerminal(platform::TConsoleStream::Input); }
bool StderrIsTerminal() { return platform::IsTerminal(platform::TConsoleStream::Error); }

namespace {
// The steady clock does not jump when the system time is set; its values mean something only as
// differences.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

TProgressLine::TProgressLine(bool enabled) : FEnabled(enabled), FStart(SteadyMs()) {}

std::string FormatBytes(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Stops at the last unit, so 5120 TiB stays "5120.0 TiB" and the index never leaves the array.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
  return buf;
}

std::string FormatTimeLeft(std::int64_t done, std::int64_t total, std::int64_t elapsedMs) {
  // Too early, the rate says nothing yet.
  if (done <= 0 || total <= 0 || elapsedMs < 1000) return {};
  if (done >= total) return "0:00";
  // Time so far multiplied by what is left over what is done: 25 of 100 after 10 s gives 10 * 75 /
  // 25 = 30, shown as "0:30". Doubles keep the product from overflowing.
  double left = static_cast<double>(elapsedMs) / 1000 * static_cast<double>(total - done) / static_cast<double>(done);
  auto seconds = static_cast<std::int64_t>(left + 0.5);
  char buf[32];
  if (seconds >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return buf;
}

void TProgressLine::Show(int percent, const std::string& name, std::int64_t done, std::int64_t total) {
  // A change in done alone does not redraw. FPercent starts at -1, so a first call with 0 percent
  // still draws.
  if (!FEnabled || (percent == FPercent && name == FName)) return;
  FPercent = percent;
  FName = name;
  // Texts are appended, never "literal" + string, which GCC 12 at -O3 takes
  // for an overlapping copy and warns of (-Wrestrict).
  std::string shown = name;
  // Keeps the end of a long name: three dots and the last 29 bytes make the 32 of the name column.
  if (name.size() > 32) shown.assign("...").append(name, name.size() - 29);
  // 50 percent fills 15 of 30 cells. The percentage has to stay within 0 to 100, since a negative
  // repeat count below would become a huge length.
  int filled = percent * kBarWidth / 100;
  std::string amount;
  if (total > 0) {
    amount.append(" ").append(FormatBytes(std::min(done, total))).append(" of ").append(FormatBytes(total));
    std::string left = FormatTimeLeft(done, total, SteadyMs() - FStart);
    if (!left.empty()) amount.append(", ").append(left).append(" left");
  }
  // The carriage return goes back to the line's start to draw over the old text, and the padded
  // name covers a longer one before it.
  std::fprintf(stderr, "\r[%s%s] %3d%%%s %-32s", std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, ' ').c_str(), percent, amount.c_str(), shown.c_str());
  std::fflush(stderr);
  FDrawn = true;
}

// Also run by the destructor; a second call prints nothing. Forgetting the percentage and name
// lets the next Show draw even the same values again.
void TProgressLine::Finish() {
  if (FDrawn) std::fputc('\n', stderr);
  FDrawn = false;
  FPercent = -1;
  FName.clear();
}

namespace {

std::string programName = "arv";

}  // namespace

void SetProgramName(const std::string& name) { programName = name; }

void Say(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Printable(programName).c_str(), Printable(message).c_str());
}

bool AskForVolume(const std::string& path, const std::string& diskText) {
  if (diskText.empty())
    std::fprintf(stderr, "Please insert the volume %s and press Enter to go on, or q and Enter to cancel: ",
                 Printable(path).c_str());
  else
    std::fprintf(stderr, "Please insert disk %s (%s) and press Enter to go on, or q and Enter to cancel: ",
                 Printable(diskText).c_str(), Printable(path).c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer != "q" && answer != "Q";
}

TMsgResult TTerminalHost::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon,
                                     TMsgButtons buttons) {
  std::fprintf(stderr, "%s: %s\n", Printable(caption).c_str(), Printable(text).c_str());
  // A box with only OK needs no answer, so it returns without reading and cannot hold up an
  // unattended run.
  if (buttons == TMsgButtons::Ok) return TMsgResult::Ok;
  if (!StdinIsTerminal()) return TMsgResult::Cancel;
  std::fprintf(stderr, "Press Enter for OK, or q and Enter for Cancel: ");
  std::string answer;
  if (!std::getline(std::cin, answer) || answer == "q" || answer == "Q") return TMsgResult::Cancel;
  return TMsgResult::Ok;
}

void InstallInterruptHandler() { platform::OnInterrupt(OnSignal); }

// Nothing here sets the signal back to 0, so once true this stays true until the process ends.
bool Interrupted() { return ReceivedSignal != 0; }

int InterruptSignal() { return ReceivedSignal; }

std::string FormatStamp(std::int32_t stamp) {
  auto t = FileDateToDateTime(stamp);
  if (!t) return "(invalid stamp)     ";
  auto tm = platform::LocalTime(*t);
  // A stamp can decode to a time that still has no local form, so both conversions are tested.
  if (!tm) return "(invalid stamp)     ";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &*tm);
  return buf;
}

}  // namespace arv::cli
