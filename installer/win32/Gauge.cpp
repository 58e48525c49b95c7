/*
 * Draws a percentage bar as a child control, painting off screen and copying the finished picture
 * to the window in one step. The setters store a position, range or colour and invalidate the
 * control, and WM_PAINT does the drawing. Bar length, text and the redraw test in SetProgress all
 * take their number from PercentDone, so they agree with one another.
 */
#include "installer/win32/Gauge.h"

#include <algorithm>
#include <cstdio>

#include "installer/core/GaugeGeometry.h"
#include "installer/win32/Colors.h"

namespace arv::win32 {

TGauge::TGauge(HWND parent, int x, int y, int width, int height)
    : FForeColor(clNavy), FBackColor(clWhite), FFont(SansSerif(false)) {
  Create({L"TGauge", -1}, WS_CHILD | WS_VISIBLE, 0, "", x, y, width, height, parent);
}

void TGauge::SetProgress(int value) {
  value = ClampedProgress(value, FMinValue, FMaxValue);
  if (value == FProgress) return;
  // Taken before FProgress changes: the old and the new percentage are compared to decide on a
  // redraw.
  const int shown = PercentDone();
  FProgress = value;
  if (PercentDone() != shown && IsVisible()) {
    ::InvalidateRect(Handle(), nullptr, FALSE);
    ::UpdateWindow(Handle());
  }
}

// The stored position is clamped again, since it may lie outside the new range. Unlike
// SetProgress, this leaves the repaint to the message loop.
void TGauge::SetRange(int minValue, int maxValue) {
  FMinValue = minValue;
  FMaxValue = maxValue;
  FProgress = ClampedProgress(FProgress, FMinValue, FMaxValue);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void TGauge::SetForeColor(COLORREF value) {
  FForeColor = value;
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

int TGauge::PercentDone() const { return GaugePercent(FProgress, FMinValue, FMaxValue); }

void TGauge::Paint(HDC dc) {
  RECT whole{};
  ::GetClientRect(Handle(), &whole);
  FillSolid(dc, whole, clBlack);
  RECT inner = whole;
  ::InflateRect(&inner, -1, -1);
  FillSolid(dc, inner, FBackColor);
  RECT bar = inner;
  // The length is worked out from the full width, frame included, while the bar starts inside the
  // frame. In a control 100 wide, inner runs from 1 to 99, so a length of 100 would end at 101 and
  // is cut to 99.
  bar.right = std::min<LONG>(inner.right, inner.left + GaugeBarLength(whole.right, PercentDone()));
  if (bar.right > bar.left) FillSolid(dc, bar, FForeColor);

  // The text takes the inverse of whatever lies beneath it, so a digit on the
  // end of the bar is split between two colours: it is drawn twice, each time
  // clipped to one colour's area.
  wchar_t text[8];
  // The longest text, "100%", takes five of the eight places with its terminator.
  std::swprintf(text, 8, L"%d%%", PercentDone());
  TSelected font(dc, FFont.get());
  ::SetBkMode(dc, TRANSPARENT);
  // IntersectClipRect can only narrow the clip, so this one must be undone before the text is
  // clipped to the bar's area.
  const int saved = ::SaveDC(dc);
  RECT back = inner;
  back.left = std::max(bar.left, bar.right);
  ::IntersectClipRect(dc, back.left, back.top, back.right, back.bottom);
  ::SetTextColor(dc, InverseOf(FBackColor));
  ::DrawTextW(dc, text, -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::RestoreDC(dc, saved);
  // Centred in the same rectangle as before, so the two halves of a split digit meet exactly.
  if (bar.right > bar.left) {
    const int again = ::SaveDC(dc);
    ::IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
    ::SetTextColor(dc, InverseOf(FForeColor));
    ::DrawTextW(dc, text, -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::RestoreDC(dc, again);
  }
}

LRESULT TGauge::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted
    case WM_PAINT: {
      ++FPaintCount;
      TPaint paint(Handle());
      RECT r{};
      ::GetClientRect(Handle(), &r);
      // Declared after paint and so destroyed before it; the copy has to happen before EndPaint
      // runs.
      TCanvas canvas(r.right, r.bottom);
      Paint(canvas.Dc());
      canvas.CopyTo(paint.Dc());
      return 0;
    }
  }
  return Default(message, wParam, lParam);
}

}  // namespace arv::win32
