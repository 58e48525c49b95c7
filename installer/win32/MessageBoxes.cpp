#include "installer/win32/MessageBoxes.h"

#include "base/platform.h"
#include "installer/core/Program.h"
#include "installer/core/SetupPresenter.h"
#include "installer/win32/Win32.h"

namespace arv::win32 {

namespace {

UINT IconStyle(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::Information: return MB_ICONINFORMATION;
    case TMsgIcon::Warning: return MB_ICONWARNING;
    case TMsgIcon::Error: return MB_ICONERROR;
    case TMsgIcon::None: break;
  }
  return 0;
}

TMsgResult Box(const std::string& text, const std::string& caption, TMsgIcon icon, TMsgButtons buttons) {
  // Task-modal without an owner: every window of the installer is disabled
  // while the box is open, and the box is centred on the screen.
  const UINT style = (buttons == TMsgButtons::OkCancel ? MB_OKCANCEL : MB_OK) | IconStyle(icon) | MB_DEFBUTTON1 |
                     MB_TASKMODAL | MB_SETFOREGROUND;
  HWND active = ::GetActiveWindow();
  const int answer =
      ::MessageBoxW(nullptr, platform::Wide(text).c_str(), platform::Wide(caption).c_str(), style);
  // A box without an owner hands the activation to whatever window comes
  // next, often none of ours: the window the user came from gets it back,
  // and with it the keyboard focus (its WM_ACTIVATE restores the control).
  if (active && ::IsWindowVisible(active)) {
    ::SetForegroundWindow(active);
    ::SetActiveWindow(active);
  }
  return answer == IDOK ? TMsgResult::Ok : TMsgResult::Cancel;
}

}  // namespace

TMsgResult ShowMessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                             TMsgButtons buttons) {
  if (EndRequested()) return buttons == TMsgButtons::OkCancel ? TMsgResult::Cancel : TMsgResult::Ok;
  return Box(text, caption, icon, buttons);
}

void ShowFailure(const std::string& message) {
  Box(FailureText(message), ProgramTitle(), TMsgIcon::Error, TMsgButtons::Ok);
}

}  // namespace arv::win32
