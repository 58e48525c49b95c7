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
  TSelected(HDC dc, HGDIOBJ object) : FDc(dc), FPrevious(::SelectObject(dc, object)) {}
  ~TSelected() { ::SelectObject(FDc, FPrevious); }
  TSelected(const TSelected&) = delete;
  TSelected& operator=(const TSelected&) = delete;

 private:
  HDC FDc;
  HGDIOBJ FPrevious;
};

// The window's painting between BeginPaint and EndPaint.
class TPaint {
 public:
  explicit TPaint(HWND window) : FWindow(window) { FDc = ::BeginPaint(window, &FPs); }
  ~TPaint() { ::EndPaint(FWindow, &FPs); }
  TPaint(const TPaint&) = delete;
  TPaint& operator=(const TPaint&) = delete;
  HDC Dc() const { return FDc; }

 private:
  HWND FWindow;
  PAINTSTRUCT FPs{};
  HDC FDc;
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

  HDC Dc() const { return FDc; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The colour at x, y.
  COLORREF Pixel(int x, int y) const;
  // Copies the picture to dc at x, y.
  void CopyTo(HDC dc, int x = 0, int y = 0) const;

 private:
  int FWidth, FHeight;
  HDC FDc = nullptr;
  TBitmap FBitmap;
  HGDIOBJ FPrevious = nullptr;
  const std::uint32_t* FBits = nullptr;
};

// Fills rect with a solid colour.
void FillSolid(HDC dc, const RECT& rect, COLORREF color);

// A picture's size in pixels; 0 x 0 for none.
SIZE BitmapSize(HBITMAP bitmap);
// Draws the picture at its natural size with its top-left corner at x, y, opaque.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y);

}  // namespace arv::win32
