// GDI objects and device contexts owned by RAII.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "installer/win32/Win32.h"

namespace arv::win32 {

struct TGdiObjectDeleter {
  void operator()(void* object) const { ::DeleteObject(static_cast<HGDIOBJ>(object)); }
};
template <class THandle>
using TGdiObject = std::unique_ptr<std::remove_pointer_t<THandle>, TGdiObjectDeleter>;
using TFont = TGdiObject<HFONT>;
using TBrush = TGdiObject<HBRUSH>;
using TBitmap = TGdiObject<HBITMAP>;

// Selects an object into a device context for a scope.
class TSelected {
 public:
  TSelected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~TSelected() { ::SelectObject(dc_, previous_); }
  TSelected(const TSelected&) = delete;
  TSelected& operator=(const TSelected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The window's painting between BeginPaint and EndPaint.
class TPaint {
 public:
  explicit TPaint(HWND window) : window_(window) { dc_ = ::BeginPaint(window, &ps_); }
  ~TPaint() { ::EndPaint(window_, &ps_); }
  TPaint(const TPaint&) = delete;
  TPaint& operator=(const TPaint&) = delete;
  HDC Dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// A memory device context holding a 32-bit top-down picture of width x height,
// whose pixels can be read: painting goes here first and reaches the screen in
// one copy, and tests read what was painted.
class TCanvas {
 public:
  TCanvas(int width, int height);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour at x, y.
  COLORREF Pixel(int x, int y) const;
  // Copies the picture to dc at x, y.
  void CopyTo(HDC dc, int x = 0, int y = 0) const;

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  TBitmap bitmap_;
  HGDIOBJ previous_ = nullptr;
  const std::uint32_t* bits_ = nullptr;
};

// Fills rect with a solid colour.
void FillSolid(HDC dc, const RECT& rect, COLORREF color);

// A picture's size in pixels; 0 x 0 for none.
SIZE BitmapSize(HBITMAP bitmap);
// Draws the picture at its natural size with its top-left corner at x, y, opaque.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y);

}  // namespace arv::win32
