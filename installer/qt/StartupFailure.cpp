/*
 * Replaces Qt's message handler while the application object is built, so that a fatal message
 * ends in an explanation instead of an abort. Handler remembers whether the X display was refused,
 * and Explain picks its text from that note and the environment. The watch must start before the
 * application object is constructed and end after it.
 */
#include "installer/qt/StartupFailure.h"

#include "installer/core/Program.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace arv {

namespace {

QtMessageHandler previous = nullptr;
bool displayRefused = false;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

// The order of the tests matters: a refused display wins even when QT_QPA_PLATFORM is set, then a
// platform other than xcb, such as wayland, is named, and an unset or empty variable or xcb falls
// through to the missing library.
void Explain() {
  std::string display = Variable("DISPLAY"), platform = Variable("QT_QPA_PLATFORM");
  if (displayRefused) {
    std::fprintf(stderr,
                 "setup: cannot open its window: no X display could be opened (%s).\n"
                 "Start the installer from a terminal inside your desktop session, or log in with ssh -X\n"
                 "so that the display is forwarded.\n",
                 display.empty() ? "DISPLAY is not set" : ("DISPLAY=" + display).c_str());
    return;
  }
  if (!platform.empty() && platform != "xcb") {
    std::fprintf(stderr,
                 "setup: cannot open its window: QT_QPA_PLATFORM=%s asks for a window system whose support could\n"
                 "not be loaded. Unset QT_QPA_PLATFORM, or set it to xcb.\n",
                 platform.c_str());
    return;
  }
  std::fprintf(stderr,
               "setup: cannot open its window: its X11 support (Qt's xcb platform plugin) could not be loaded.\n"
               "A library it needs is probably missing; run setup again with QT_DEBUG_PLUGINS=1 to see which.\n"
               "An installer folder made with --system-libraries needs the machine's Qt 6 (Debian and Ubuntu:\n"
               "libqt6widgets6 and qt6-qpa-plugins); one made without it carries its own.\n");
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    Explain();
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers, which could touch a half-built application
    // object. It need not flush stdio either, hence the fflush before it.
    std::_Exit(kExitNothingStarted);
  }
  // The category can be null, and a string_view must not be built from a null pointer.
  if (context.category && std::string_view(context.category) == "qt.qpa.xcb" &&
      message.contains(QLatin1String("could not connect to display")))
    displayRefused = true;
  if (previous) previous(type, context, message);
}

}  // namespace

void WatchWindowSystemStart() {
  QtMessageHandler replaced = qInstallMessageHandler(Handler);
  // A second call gets Handler itself back; saving that as previous would make Handler call itself
  // without end.
  if (replaced != Handler) previous = replaced;
}

void EndWindowSystemWatch() {
  qInstallMessageHandler(previous);
  previous = nullptr;
}

}  // namespace arv
