// The colours the windows name.
#pragma once

#include "installer/win32/Win32.h"

namespace arv::win32 {

inline constexpr COLORREF clBlack = RGB(0, 0, 0);
inline constexpr COLORREF clBlue = RGB(0, 0, 255);
inline constexpr COLORREF clNavy = RGB(0, 0, 128);
inline constexpr COLORREF clWhite = RGB(255, 255, 255);

// The colour that turns color into its opposite under an exclusive or with white.
constexpr COLORREF InverseOf(COLORREF color) {
  return RGB(255 - GetRValue(color), 255 - GetGValue(color), 255 - GetBValue(color));
}

}  // namespace arv::win32
