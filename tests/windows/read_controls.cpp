// Reads back the controls of one of setup.exe's windows as Windows has them:
// for each child, in Z order (their creation order, which is the tab order),
// its class, text, place and size in the window's client area, whether the
// tab key stops there and whether it is the default button. One line each:
//   CLASS|TEXT|X,Y,WIDTH,HEIGHT|tab or -|default or -
// after a first line "window|TEXT|CLIENT-WIDTH,CLIENT-HEIGHT".
//   read_controls.exe WINDOW-CLASS     (TForm1, TForm3); waits up to 10 s for it
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// By WM_GETTEXT: GetWindowText gives no text of another process's edit control.
std::string TextOf(HWND w) {
  std::wstring text(static_cast<std::size_t>(::SendMessageW(w, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::SendMessageW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return Utf8(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_controls WINDOW-CLASS\n");
    return 2;
  }
  HWND window = nullptr;
  for (int i = 0; i < 100 && !(window = ::FindWindowA(argv[1], nullptr)); ++i) ::Sleep(100);
  if (!window) {
    std::fprintf(stderr, "no window of class %s\n", argv[1]);
    return 1;
  }
  RECT client;
  ::GetClientRect(window, &client);
  std::printf("window|%s|%ld,%ld\n", TextOf(window).c_str(), client.right, client.bottom);
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char name[64] = {};
    ::GetClassNameA(child, name, sizeof name);
    RECT at;
    ::GetWindowRect(child, &at);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&at), 2);
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    const bool button = ::lstrcmpiA(name, "Button") == 0;
    std::printf("%s|%s|%ld,%ld,%ld,%ld|%s|%s\n", name, TextOf(child).c_str(), at.left, at.top, at.right - at.left,
                at.bottom - at.top, (style & WS_TABSTOP) ? "tab" : "-",
                button && (style & 0x0F) == BS_DEFPUSHBUTTON ? "default" : "-");
  }
  return 0;
}
