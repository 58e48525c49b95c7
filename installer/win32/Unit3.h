// The progress window: the file most recently finished and the overall
// percentage while the archive is extracted.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "installer/win32/Gauge.h"
#include "installer/win32/Window.h"

namespace arv::win32 {

// The panel that holds the gauge: no outer bevel, one sunken edge.
class TPanel : public TWindow {
 public:
  TPanel(HWND parent, const std::string& caption, int x, int y, int width, int height);
};

class TForm3 : public TWindow {
 public:
  static constexpr int ClientWidth = 485;
  static constexpr int ClientHeight = 112;

  // owner: the window the progress window always lies in front of.
  explicit TForm3(HWND owner);

  HWND Image1;
  HWND Label1;  // "Extracting..."
  HWND Label2;  // "File:"
  HWND Label3;  // the path of the file most recently finished
  HWND Label4;  // "Completed:"
  std::unique_ptr<TPanel> Panel1;
  std::unique_ptr<TGauge> Gauge1;  // inside Panel1's client area
  HWND Button1;  // "Cancel"

  // Runs when Cancel is pressed.
  std::function<void()> OnCancel;
  // Runs when the window is asked to close (close box, Alt+F4), before it
  // hides. Closing never does more than hide the window.
  std::function<void()> OnClose;

  void SetCaption(const std::string& text);
  // Sets Label3 and sizes it to its text; it is repainted with the next messages.
  void SetFile(const std::string& path);
  // Centres the window the first time it is shown; later it stays where it is.
  void Show();
  void Hide() { ::ShowWindow(Handle(), SW_HIDE); }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  TFont FBold;
  TFont FRegular;
  TBitmap FPicture;
  bool FPlaced = false;
};

extern TForm3* Form3;

// The icon of the program, the main window's picture too.
HICON ProgramIcon();

}  // namespace arv::win32
