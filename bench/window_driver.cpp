// Plays a user who answers each window the moment it shows, for timing a
// windowed program from start to exit: it starts the command, sleeps on the X
// server's reports of the windows mapped on the root, and when a window with
// the next step's title maps it focuses that window and presses the step's
// keys through XTest, over the one connection it holds. A key that reaches a
// window before the window takes keys is pressed again if the window is still
// there a second later. It ends with the command's exit status.
//
//   window_driver [--deadline S] [--time NAME FILE] [--trace] [--answer TITLE KEYS]... -- COMMAND [ARG]...
//
// KEYS is one key with optional modifiers, as "alt+f" or "Return" (X key names).
// With --time NAME FILE it appends "NAME WALL_SECONDS PEAK_RSS_KIB" to FILE, as
// /usr/bin/time -f "NAME %e %M" would but to the millisecond: the wall time
// from the command's start to its end, the peak of its resident memory.
// --trace prints to standard error when each window mapped and when the
// command ended, in seconds from its start.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TStep {
  std::string Title;
  std::vector<KeyCode> Modifiers;
  KeyCode Key = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "window_driver: %s\n", what.c_str());
  std::exit(2);
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

KeyCode CodeOf(Display* display, const std::string& name) {
  static const std::pair<const char*, const char*> kModifiers[] = {
      {"alt", "Alt_L"}, {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"super", "Super_L"}};
  std::string keysymName = name;
  for (const auto& [alias, real] : kModifiers)
    if (strcasecmp(name.c_str(), alias) == 0) keysymName = real;
  KeySym keysym = XStringToKeysym(keysymName.c_str());
  KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (code == 0) Fail("no key named '" + name + "'");
  return code;
}

TStep MakeStep(Display* display, const std::string& title, const std::string& keys) {
  TStep step{title, {}, 0};
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type plus = keys.find('+', start);
    if (plus == std::string::npos) break;
    step.Modifiers.push_back(CodeOf(display, keys.substr(start, plus - start)));
    start = plus + 1;
  }
  step.Key = CodeOf(display, keys.substr(start));
  return step;
}

std::optional<std::string> TitleOf(Display* display, Window window) {
  XTextProperty property{};
  if (!XGetWMName(display, window, &property) || property.value == nullptr) return std::nullopt;
  std::string title(reinterpret_cast<const char*>(property.value), property.nitems);
  XFree(property.value);
  return title;
}

void Press(Display* display, Window window, const TStep& step) {
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  for (KeyCode modifier : step.Modifiers) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, step.Key, True, CurrentTime);
  XTestFakeKeyEvent(display, step.Key, False, CurrentTime);
  for (auto it = step.Modifiers.rbegin(); it != step.Modifiers.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XFlush(display);
}

// A window that went away between its map and our look at it is no fault.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  double deadline = 60;
  std::vector<std::pair<std::string, std::string>> answers;
  std::string timeName, timeFile;
  bool trace = false;
  int commandAt = -1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--deadline" && i + 1 < argc) {
      deadline = std::atof(argv[++i]);
    } else if (arg == "--time" && i + 2 < argc) {
      timeName = argv[i + 1];
      timeFile = argv[i + 2];
      i += 2;
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--answer" && i + 2 < argc) {
      answers.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (arg == "--") {
      commandAt = i + 1;
      break;
    } else if (arg == "-h" || arg == "--help") {
      std::puts("usage: window_driver [--deadline S] [--time NAME FILE] [--trace] [--answer TITLE KEYS]... -- COMMAND [ARG]...");
      return 0;
    } else {
      Fail("unknown argument '" + arg + "' (--help)");
    }
  }
  if (commandAt < 0 || commandAt >= argc) Fail("no command after --");

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) Fail("the X server has no XTest");
  XSetErrorHandler(IgnoreErrors);
  std::vector<TStep> steps;
  for (const auto& [title, keys] : answers) steps.push_back(MakeStep(display, title, keys));
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  double started = Now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[commandAt], nullptr, nullptr, argv + commandAt, environ) != 0)
    Fail(std::string("cannot start ") + argv[commandAt]);

  // The child's end wakes the same poll as the server's reports.
  int childEnded = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (childEnded < 0) Fail("cannot watch the command (pidfd_open)");

  size_t next = 0;
  Window pressed = None;  // the window the last keys went to, while it stands
  double pressedAt = 0, end = Now() + deadline;
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    while (XPending(display)) {
      XEvent report;
      XNextEvent(display, &report);
      if ((report.type == UnmapNotify && report.xunmap.window == pressed) ||
          (report.type == DestroyNotify && report.xdestroywindow.window == pressed))
        pressed = None;
      if (report.type != MapNotify) continue;
      Window window = report.xmap.window;
      std::optional<std::string> title = TitleOf(display, window);
      if (trace) std::fprintf(stderr, "%.3f mapped '%s'\n", Now() - started, title.value_or("").c_str());
      if (next == steps.size() || title != steps[next].Title) continue;
      Press(display, window, steps[next]);
      pressed = window;
      pressedAt = Now();
      ++next;
    }
    double now = Now();
    if (now > end) {
      kill(child, SIGTERM);
      Fail(next < steps.size() ? "no window '" + steps[next].Title + "' before the deadline"
                               : "the command did not end before the deadline");
    }
    if (pressed != None && now - pressedAt > 1) {
      Press(display, pressed, steps[next - 1]);
      pressedAt = now;
    }
    double until = pressed != None ? std::min(end, pressedAt + 1) : end;
    pollfd wake[] = {{ConnectionNumber(display), POLLIN, 0}, {childEnded, POLLIN, 0}};
    poll(wake, 2, static_cast<int>((until - now) * 1000) + 1);
  }
  const double took = Now() - started;
  if (trace) std::fprintf(stderr, "%.3f ended\n", took);
  XCloseDisplay(display);
  if (!timeFile.empty()) {
    std::FILE* out = std::fopen(timeFile.c_str(), "a");
    if (out == nullptr) Fail("cannot append to " + timeFile);
    std::fprintf(out, "%s %.3f %ld\n", timeName.c_str(), took, usage.ru_maxrss);
    std::fclose(out);
  }
  if (next < steps.size()) Fail("the command ended before window '" + steps[next].Title + "'");
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
