#include "installer/win32/Gdi.h"

#include <cstdint>

namespace arv::win32 {

TCanvas::TCanvas(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row y starts at y * width
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  bits_ = static_cast<const std::uint32_t*>(bits);
  dc_ = ::CreateCompatibleDC(nullptr);
  if (bitmap_) previous_ = ::SelectObject(dc_, bitmap_.get());
}

TCanvas::~TCanvas() {
  if (previous_) ::SelectObject(dc_, previous_);
  ::DeleteDC(dc_);
}

COLORREF TCanvas::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  ::GdiFlush();
  const std::uint32_t v = bits_[static_cast<std::size_t>(y) * width_ + x];  // 0x00RRGGBB
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void TCanvas::CopyTo(HDC dc, int x, int y) const { ::BitBlt(dc, x, y, width_, height_, dc_, 0, 0, SRCCOPY); }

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
    TSelected picture(source, bitmap);
    ::BitBlt(dc, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
  }
  ::DeleteDC(source);
}

}  // namespace arv::win32
