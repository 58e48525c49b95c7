/*
 * Turns design coordinates at 96 dots per inch into screen pixels and ties each native window to a
 * C++ object. A derived constructor calls Create, which passes the object through CreateWindowExW
 * to Procedure. Procedure stores the handle and the object pointer on WM_NCCREATE, and from then
 * on sends messages to the virtual HandleMessage, which falls back to Default. The free functions
 * make, measure and place controls and use the same scaling.
 */
#include "installer/win32/Window.h"

#include <algorithm>
#include <set>

#include "base/platform.h"

namespace arv::win32 {

namespace {

// Measured once and kept for the life of the process, so every length is scaled by the same
// factor.
int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = ::GetDC(nullptr);
    int value = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

}  // namespace

// MulDiv rounds to the nearest pixel: at 144 dots per inch, 11 becomes 16.5 and so 17.
int Px(int designPixels) { return ::MulDiv(designPixels, ScreenDpi(), 96); }

RECT PxRect(int left, int top, int width, int height) {
  // Width and height are scaled on their own, so equal design sizes stay equal wherever they lie.
  // At 120 dots per inch, left 2 and width 2 give 3 and 3, a right edge of 6, where Px(4) would be
  // 5.
  return {Px(left), Px(top), Px(left) + Px(width), Px(top) + Px(height)};
}

TFont MakeFont(const wchar_t* face, int pixelHeight, bool bold, bool italic, BYTE charset) {
  // A negative height asks for that character height, without the internal leading.
  return TFont(::CreateFontW(-Px(pixelHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE, charset,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                             face));
}

TFont SansSerif(bool bold) { return MakeFont(L"MS Sans Serif", 11, bold); }

std::string TextOf(HWND window) {
  // The extra character is for the terminating null, which GetWindowTextW counts in its limit but
  // not in its result; the resize drops it.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return platform::Utf8(text);
}

void SetText(HWND window, const std::string& text) { ::SetWindowTextW(window, platform::Wide(text).c_str()); }

HWND MakeControl(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                 const RECT& at, int id, HFONT font) {
  HWND control = ::CreateWindowExW(exStyle, windowClass, platform::Wide(text).c_str(), style | WS_CHILD | WS_VISIBLE,
                                   at.left, at.top, at.right - at.left, at.bottom - at.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                   nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void FitToText(HWND control) {
  std::wstring text = platform::Wide(TextOf(control));
  HDC dc = ::GetDC(control);
  SIZE size{};
  {
    // The inner block ends this object's life before the device context is released.
    TSelected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The height comes from the font, so an empty text still gets a full line's height, with width
    // 0.
    size.cy = metrics.tmHeight;
  }
  ::ReleaseDC(control, dc);
  ::SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreOnDesktop(HWND window) {
  RECT frame{};
  ::GetWindowRect(window, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // The virtual screen's origin is negative when a monitor lies left of or above the primary one,
  // so it is added to the centred offset.
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int desktopWidth = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int desktopHeight = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  ::SetWindowPos(window, nullptr, left + std::max(0, (desktopWidth - width) / 2),
                 top + std::max(0, (desktopHeight - height) / 2), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepDialogMenu(HWND window) {
  HMENU menu = ::GetSystemMenu(window, FALSE);
  for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) ::DeleteMenu(menu, command, MF_BYCOMMAND);
}

LRESULT LabelColors(HDC dc) {
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

TWindow::~TWindow() {
  // Procedure clears FHandle when Windows destroys the window first, for instance along with its
  // parent or owner, so it is not destroyed twice. The derived part is already gone here, so the
  // last messages reach TWindow's own HandleMessage.
  if (FHandle) ::DestroyWindow(FHandle);
}

void TWindow::Create(const TClass& windowClass, DWORD style, DWORD exStyle, const std::string& caption, int x,
                     int y, int clientWidth, int clientHeight, HWND parent) {
  static std::set<std::wstring> registered;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // A class is registered on first use of its name; a later Create with that name keeps the first
  // background and icon.
  if (registered.insert(windowClass.Name).second) {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &TWindow::Procedure;
    c.hInstance = instance;
    c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    c.hIcon = windowClass.Icon;
    c.hbrBackground = windowClass.Background < 0 ? nullptr : ::GetSysColorBrush(windowClass.Background);
    c.lpszClassName = windowClass.Name;
    ::RegisterClassExW(&c);
  }
  RECT frame = PxRect(x, y, clientWidth, clientHeight);
  // Only top-level windows grow by their frame; a child's size includes its edge.
  if (!(style & WS_CHILD)) ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  ::CreateWindowExW(exStyle, windowClass.Name, platform::Wide(caption).c_str(), style, Px(x), Px(y),
                    frame.right - frame.left, frame.bottom - frame.top, parent, nullptr, instance, this);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return Default(message, wParam, lParam);
}

LRESULT TWindow::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(FHandle, message, wParam, lParam);
}

LRESULT CALLBACK TWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Set before CreateWindowExW returns, so handlers that run during creation can already use
    // Handle().
    self->FHandle = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE, such as a first WM_GETMINMAXINFO, have no object yet.
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  // The last message of a window: the link is cut both ways, and HandleMessage does not see it.
  // Default would use the cleared FHandle, hence the direct call.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->FHandle = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

}  // namespace arv::win32
