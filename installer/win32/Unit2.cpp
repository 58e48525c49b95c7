#include "installer/win32/Unit2.h"

#include "base/platform.h"
#include "installer/core/BitmapCheck.h"
#include "installer/core/GradientBands.h"
#include "installer/core/SetupTexts.h"
#include "installer/win32/Colors.h"

namespace arv::win32 {

TForm2* Form2 = nullptr;

namespace {

constexpr TRgb kStart{0, 0, 255};  // clBlue
constexpr TRgb kEnd{0, 0, 128};    // clNavy

// The picture a bitmap file describes, made by Windows itself, which reads
// every kind of bitmap the format has; nothing when it cannot.
TBitmap PictureOf(const std::vector<unsigned char>& file) {
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(file.data() + sizeof(BITMAPFILEHEADER));
  const auto* info = reinterpret_cast<const BITMAPINFO*>(header);
  const std::uint32_t bitsAt = file[10] | file[11] << 8 | file[12] << 16 | static_cast<std::uint32_t>(file[13]) << 24;
  HDC screen = ::GetDC(nullptr);
  TBitmap picture(::CreateDIBitmap(screen, header, CBM_INIT, file.data() + bitsAt, info, DIB_RGB_COLORS));
  ::ReleaseDC(nullptr, screen);
  return picture;
}

}  // namespace

TForm2::TForm2() : FTitle(texts::kBackgroundTitle), FTitleFont(MakeFont(L"Arial", 35, true, true, ANSI_CHARSET)) {
  // A tool window has no taskbar entry: the installer's entry is its dialog's.
  Create({L"TForm2", -1}, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, texts::kBackgroundCaption, 192, 116, 688,
         446, nullptr);
}

void TForm2::SetTitleCaption(const std::string& text) {
  FTitle = text;
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void TForm2::HideTitle() {
  FTitleVisible = false;
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void TForm2::LoadPicture(const std::string& path) {
  const std::vector<unsigned char> file = ReadBitmapFile(path);
  TBitmap picture;
  if (!file.empty()) {
    picture = PictureOf(file);
    if (!picture) throw EInvalidGraphic();
  }
  FPicture = std::move(picture);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

SIZE TForm2::PictureSize() const { return BitmapSize(FPicture.get()); }

void TForm2::Show() {
  // Placed over the work area first: where no window manager maximises a
  // window (an X display without one), it is still the size of the screen.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    ::SetWindowPos(Handle(), nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(Handle(), SW_SHOWMAXIMIZED);
}

void TForm2::PaintTitle(HDC dc, int x, int y, COLORREF color) {
  const std::wstring text = platform::Wide(FTitle);
  ::SetTextColor(dc, color);
  ::TextOutW(dc, Px(x), Px(y), text.c_str(), static_cast<int>(text.size()));
}

void TForm2::Paint(HDC dc, int width, int height) {
  for (int i = 0; i < kGradientBands; ++i) {
    const TBandSpan rows = GradientBandSpan(i, height);
    if (rows.To <= rows.From) continue;  // fewer rows than bands: this one has none
    const TRgb c = GradientBandColor(i, kStart, kEnd);
    FillSolid(dc, RECT{0, rows.From, width, rows.To}, RGB(c.R, c.G, c.B));
  }
  if (FTitleVisible) {
    TSelected font(dc, FTitleFont.get());
    ::SetBkMode(dc, TRANSPARENT);
    PaintTitle(dc, 16, 16, ::GetSysColor(COLOR_WINDOWTEXT));
    PaintTitle(dc, 12, 12, clWhite);
  }
  DrawBitmap(dc, FPicture.get(), Px(16), Px(16));
}

LRESULT TForm2::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the gradient covers every pixel
    case WM_PAINT: {
      TPaint paint(Handle());
      RECT r{};
      ::GetClientRect(Handle(), &r);
      TCanvas canvas(r.right, r.bottom);
      Paint(canvas.Dc(), r.right, r.bottom);
      canvas.CopyTo(paint.Dc());
      return 0;
    }
    case WM_GETMINMAXINFO: {
      Default(message, wParam, lParam);
      // Maximised means the work area of the window's monitor, never the
      // whole monitor: a window without a frame would cover the taskbar.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      if (::GetMonitorInfoW(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMaxPosition = {monitor.rcWork.left - monitor.rcMonitor.left,
                                 monitor.rcWork.top - monitor.rcMonitor.top};
        limits->ptMaxSize = {monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
      }
      return 0;
    }
    case WM_SIZE:
      ::InvalidateRect(Handle(), nullptr, FALSE);
      break;
    case WM_CLOSE:
      Hide();  // closing the background never ends the installer
      return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace arv::win32
