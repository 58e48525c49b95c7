// What lets setup open its windows sooner, draw its gauge without waiting on
// the X server, and end without tearing down what the system takes back anyway.
#pragma once

#include <thread>

namespace arv {

// Before the application object is made. The gauge redraws at once on every
// percent and the label once a slice; with the X server's shared-memory
// images each such redraw first waits for the server to finish reading the
// previous one, a round trip every time. Sending the few small pixels over
// the connection costs less. A user's own QT_XCB_NO_MITSHM is left alone.
void PrepareWindowSystem();

// Loads the font configuration on a thread of its own while the application
// object connects to the display, so that the windows' first fonts find it
// ready. Wait() before making the first widget, which is when Qt first asks
// for fonts (fontconfig's own initialisation is safe from two threads).
class TFontWarmUp {
 public:
  TFontWarmUp();
  ~TFontWarmUp() { Wait(); }
  TFontWarmUp(const TFontWarmUp&) = delete;
  TFontWarmUp& operator=(const TFontWarmUp&) = delete;
  void Wait();

 private:
  std::thread FThread;
};

// Ends the process with status once the event loop has returned. Everything
// the install promised is on the disk and recorded by then, and the windows,
// the display connection and the memory go with the process: skipping their
// destructors saves the teardown of Qt and its plugins. Builds with
// AddressSanitizer return instead, to tear down in order and check for leaks.
void EndWithoutTeardown(int status);

}  // namespace arv
