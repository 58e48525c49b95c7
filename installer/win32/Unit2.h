// The background window: a full-screen gradient titled with the application's
// name in large shadowed letters, or showing a picture instead.
#pragma once

#include <string>

#include "installer/win32/Window.h"

namespace arv::win32 {

class TForm2 : public TWindow {
 public:
  TForm2();

  // The two title labels, which carry the same caption: Label1, the shadow
  // in the window-text colour at 16, 16, and Label2, white, 4 pixels up and
  // left of it. Like every label here they are windowless and painted by the window.
  const std::string& TitleCaption() const { return FTitle; }
  void SetTitleCaption(const std::string& text);
  bool TitleVisible() const { return FTitleVisible; }
  void HideTitle();

  // Shows the Windows bitmap at path at its natural size from 16, 16, in
  // front of the title. Throws what ReadBitmapFile throws, and
  // EInvalidGraphic when Windows cannot make a picture of it. A zero-byte
  // file leaves the picture empty.
  void LoadPicture(const std::string& path);
  SIZE PictureSize() const;

  // Shows the window maximised over the work area of its monitor.
  void Show();
  void Hide() { ::ShowWindow(Handle(), SW_HIDE); }

  // Draws the whole window, width x height pixels, into dc: the gradient,
  // then the shadow, the title and the picture.
  void Paint(HDC dc, int width, int height);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void PaintTitle(HDC dc, int x, int y, COLORREF color);

  std::string FTitle;
  bool FTitleVisible = true;
  TFont FTitleFont;
  TBitmap FPicture;
};

extern TForm2* Form2;

}  // namespace arv::win32
