// The progress window's percentage gauge as a Win32 control: a framed bar
// with the percentage written across it in the inverse of the colours beneath.
#pragma once

#include "installer/win32/Window.h"

namespace arv::win32 {

class TGauge : public TWindow {
 public:
  // A child of parent at x, y (pixels at 96 dots per inch), width x height.
  TGauge(HWND parent, int x, int y, int width, int height);

  int Progress() const { return FProgress; }
  // Kept inside MinValue..MaxValue. The gauge is set after every data block
  // of an extraction, so it redraws only when the whole percentage shown
  // changes, and then at once, without waiting for the message loop.
  void SetProgress(int value);
  int MinValue() const { return FMinValue; }
  int MaxValue() const { return FMaxValue; }
  void SetRange(int minValue, int maxValue);
  COLORREF ForeColor() const { return FForeColor; }
  void SetForeColor(COLORREF value);
  COLORREF BackColor() const { return FBackColor; }

  // The percentage shown: 0..100, and 0 when the range is empty.
  int PercentDone() const;
  // How many times the gauge has painted itself; lets tests see redraws.
  int PaintCount() const { return FPaintCount; }

  // Draws the whole control into dc, at its own size.
  void Paint(HDC dc);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int FProgress = 0;
  int FMinValue = 0;
  int FMaxValue = 100;
  COLORREF FForeColor;
  COLORREF FBackColor;
  TFont FFont;
  int FPaintCount = 0;
};

}  // namespace arv::win32
