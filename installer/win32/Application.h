// The Win32 installer's application: its message loop, and the restore
// component's host, which lets that loop's work happen between blocks.
#pragma once

#include "restore/host.h"
#include "installer/win32/Win32.h"

namespace arv::win32 {

// Readies the process: the common controls and the end of the application,
// which posts the quit message and leaves the loop below.
void InitApplication();

// Dispatches one message, giving the dialogs their keyboard handling (Tab,
// Alt and a letter, Enter on a focused button).
void Dispatch(MSG& message);

// Handles every message pending now.
void ProcessPendingMessages();

// Takes and dispatches messages until the end of the application is
// requested; returns the exit status it was requested with.
int RunMessageLoop();

class TWin32Host : public THost {
 public:
  // The component asks after every block, thousands of times a second. The
  // message loop runs when a slice has passed since it last ran: often enough
  // that the windows repaint smoothly and a click is taken at once, seldom
  // enough that painting never slows the install.
  static constexpr DWORD kSliceMs = 10;

  void ProcessMessages() override;
  TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                           TMsgButtons buttons) override;

 private:
  bool FRan = false;
  DWORD FLastRun = 0;
};

}  // namespace arv::win32
