/*
 * Runs the Win32 message loop and ties the end of the application to it. InitApplication must come
 * first, because it installs the end action that records the exit status and posts the quit
 * message. During an install, TWin32Host handles pending messages in slices through the same
 * Dispatch.
 */
#include "installer/win32/Application.h"

#include "installer/core/Program.h"
#include "installer/win32/MessageBoxes.h"

namespace arv::win32 {

namespace {
int exitStatus = 0;
}  // namespace

void InitApplication() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  SetEndAction([](int code) {
    exitStatus = code;
    ::PostQuitMessage(code);
  });
}

void Dispatch(MSG& message) {
  HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
  if (root && (::GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && ::IsDialogMessageW(root, &message))
    return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void ProcessPendingMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The end was requested already (that is what posts the quit message);
    // the main loop ends once control is back in it.
    if (message.message == WM_QUIT) break;
    Dispatch(message);
  }
}

// ProcessPendingMessages may already have removed the quit message, so EndRequested is asked
// before GetMessageW could block waiting for it.
int RunMessageLoop() {
  MSG message;
  while (!EndRequested() && ::GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
  return exitStatus;
}

void TWin32Host::ProcessMessages() {
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFFE to 5 it gives 7,
  // still inside the slice. FRan lets the first call through.
  if (FRan && ::GetTickCount() - FLastRun < kSliceMs) return;
  ProcessPendingMessages();
  FRan = true;
  FLastRun = ::GetTickCount();
}

TMsgResult TWin32Host::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                                     TMsgButtons buttons) {
  return ShowMessageDialog(text, caption, icon, buttons);
}

}  // namespace arv::win32
