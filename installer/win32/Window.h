// What the installer's windows have in common: a window procedure that
// reaches the C++ object, layout in pixels at 96 dots per inch, the fonts,
// text in UTF-8, child controls.
#pragma once

#include <string>

#include "installer/win32/Gdi.h"
#include "installer/win32/Win32.h"

namespace arv::win32 {

// The windows are laid out in pixels at 96 dots per inch; the program is
// DPI aware, so each length is scaled to the screen's own density.
int Px(int designPixels);
RECT PxRect(int left, int top, int width, int height);

// A font at a character height in pixels at 96 dots per inch.
TFont MakeFont(const wchar_t* face, int pixelHeight, bool bold, bool italic = false, BYTE charset = DEFAULT_CHARSET);
// "MS Sans Serif" at 8 points: the font of every window here.
TFont SansSerif(bool bold);

std::string TextOf(HWND window);
void SetText(HWND window, const std::string& text);

// A child control of a standard class ("BUTTON", "STATIC", "EDIT", ...) at
// the given place in parent's client area, in the given font.
HWND MakeControl(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                 const RECT& at, int id, HFONT font);

// Sizes the control to its text on one line in its font, keeping its position.
void FitToText(HWND control);

// Moves a top-level window to the centre of the desktop, which spans every
// monitor, never above or left of its corner.
void CentreOnDesktop(HWND window);

// The frame of the dialogs: fixed size, a title bar with a close box alone,
// keyboard navigation between the controls, and a taskbar entry although the
// background window owns them.
inline constexpr DWORD kDialogFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kDialogFrameEx = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
// Leaves Move and Close in the window menu of a dialog, whose size never changes.
void KeepDialogMenu(HWND window);

// WM_CTLCOLORSTATIC of a window in the button-face colour: labels in the
// window-text colour on the window's own colour.
LRESULT LabelColors(HDC dc);

// A top-level or child window whose messages reach HandleMessage.
class TWindow {
 public:
  TWindow() = default;
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Handle() const { return FHandle; }
  bool IsVisible() const { return ::IsWindowVisible(FHandle) != FALSE; }

 protected:
  struct TClass {
    const wchar_t* Name;
    int Background;  // a system colour index, or -1 for a window that paints all of itself
    HICON Icon = nullptr;
  };
  // Creates the window with a client area of clientWidth x clientHeight
  // pixels at 96 dots per inch (top-level windows get their frame around it).
  void Create(const TClass& windowClass, DWORD style, DWORD exStyle, const std::string& caption, int x, int y,
              int clientWidth, int clientHeight, HWND parent);
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

}  // namespace arv::win32
