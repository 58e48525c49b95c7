/*
 * Implements the off-screen picture and the small drawing helpers. A TCanvas pairs a memory device
 * context with a bitmap whose pixels the program can address directly: callers draw through Dc,
 * then copy the result out or read single pixels.
 */
#include "installer/win32/Gdi.h"

#include <cstdint>

namespace arv::win32 {

TCanvas::TCanvas(int width, int height) : FWidth(width), FHeight(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row y starts at y * width
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  FBitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  FBits = static_cast<const std::uint32_t*>(bits);
  FDc = ::CreateCompatibleDC(nullptr);
  if (FBitmap) FPrevious = ::SelectObject(FDc, FBitmap.get());
}

TCanvas::~TCanvas() {
  // A bitmap still selected into a device context can't be deleted. This body runs before FBitmap
  // is destroyed, so the old object goes back first.
  if (FPrevious) ::SelectObject(FDc, FPrevious);
  ::DeleteDC(FDc);
}

COLORREF TCanvas::Pixel(int x, int y) const {
  if (!FBits || x < 0 || y < 0 || x >= FWidth || y >= FHeight) return CLR_INVALID;
  ::GdiFlush();
  // GDI may batch drawing calls, so the flush above has to come before the memory is read.
  // COLORREF keeps red in the low byte, hence the reordering: 0x00000080 becomes RGB(0, 0, 128).
  const std::uint32_t v = FBits[static_cast<std::size_t>(y) * FWidth + x];  // 0x00RRGGBB
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void TCanvas::CopyTo(HDC dc, int x, int y) const { ::BitBlt(dc, x, y, FWidth, FHeight, FDc, 0, 0, SRCCOPY); }

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  // ExtTextOut with an opaque rectangle fills without a brush to make and free.
  ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP b{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof b, &b)) return {0, 0};
  return {b.bmWidth, b.bmHeight};
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  const SIZE size = BitmapSize(bitmap);
  if (size.cx == 0) return;
  HDC source = ::CreateCompatibleDC(dc);
  {
    // The inner scope ends the selection before the device context is deleted.
    TSelected picture(source, bitmap);
    ::BitBlt(dc, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
  }
  ::DeleteDC(source);
}

}  // namespace arv::win32
