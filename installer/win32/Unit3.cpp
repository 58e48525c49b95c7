#include "installer/win32/Unit3.h"

#include "installer/core/SetupTexts.h"
#include "installer/win32/Resources.h"

namespace arv::win32 {

TForm3* Form3 = nullptr;

namespace {

constexpr int kCancelId = 101;
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

HWND Label(HWND parent, const char* caption, int x, int y, HFONT font) {
  HWND label = MakeControl(parent, L"STATIC", caption, kLabel, 0, PxRect(x, y, 0, 0), 0, font);
  FitToText(label);
  return label;
}

// The progress picture drawn for the screen's density, at its own size: the
// largest that fits the place the layout gives a 32-pixel picture there.
HBITMAP ProgressPicture() {
  static constexpr struct {
    int Width, Id;
  } kPictures[] = {{64, ARV_IDB_PROGRESS_192}, {48, ARV_IDB_PROGRESS_144}, {40, ARV_IDB_PROGRESS_120},
                   {32, ARV_IDB_PROGRESS}};
  int id = ARV_IDB_PROGRESS;
  for (const auto& picture : kPictures)
    if (picture.Width <= Px(32)) {
      id = picture.Id;
      break;
    }
  return static_cast<HBITMAP>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

// The icon file holds the picture at 32, 40, 48 and 64 pixels: Windows picks
// the size the screen's density asks for rather than stretching the smallest.
HICON ProgramIcon() {
  static HICON icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ARV_IDI_PROGRAM),
                                                      IMAGE_ICON, Px(32), Px(32), LR_DEFAULTCOLOR));
  return icon;
}

TPanel::TPanel(HWND parent, const std::string& caption, int x, int y, int width, int height) {
  // The sunken edge lies inside the size the layout gives the panel.
  Create({L"TPanel", COLOR_BTNFACE}, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, caption, x, y,
         width, height, parent);
}

TForm3::TForm3(HWND owner)
    : FBold(SansSerif(true)),
      FRegular(SansSerif(false)),
      FPicture(ProgressPicture()) {
  Create({L"TForm3", COLOR_BTNFACE, ProgramIcon()}, kDialogFrame, kDialogFrameEx, texts::kDesignCaption, 192, 116,
         ClientWidth, ClientHeight, owner);
  HWND w = Handle();
  KeepDialogMenu(w);
  Image1 = MakeControl(w, L"STATIC", "", SS_OWNERDRAW, 0, PxRect(16, 16, 33, 33), 0, nullptr);
  Label1 = Label(w, texts::kExtracting, 64, 16, FBold.get());
  Label2 = Label(w, texts::kFile, 64, 34, FBold.get());
  Label3 = Label(w, texts::kNoFileYet, 94, 34, FRegular.get());
  Label4 = Label(w, texts::kCompleted, 64, 80, FBold.get());
  Panel1 = std::make_unique<TPanel>(w, texts::kPanelCaption, 136, 80, 225, 19);
  // One pixel wider and taller than the panel's inside: the edge hides the
  // gauge's last column and row.
  Gauge1 = std::make_unique<TGauge>(Panel1->Handle(), 0, 0, 222, 16);
  Button1 = MakeControl(w, L"BUTTON", texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, 0, PxRect(376, 16, 91, 22),
                        kCancelId, FBold.get());
}

void TForm3::SetCaption(const std::string& text) { SetText(Handle(), text); }

void TForm3::SetFile(const std::string& path) {
  SetText(Label3, path);
  FitToText(Label3);
}

void TForm3::Show() {
  if (!FPlaced) {
    FPlaced = true;
    CentreOnDesktop(Handle());
  }
  ::ShowWindow(Handle(), SW_SHOW);
}

LRESULT TForm3::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCancelId && HIWORD(wParam) == BN_CLICKED && OnCancel) OnCancel();
      return 0;  // Enter and Escape press nothing here
    case WM_CLOSE:
      if (OnClose) OnClose();
      Hide();
      return 0;
    case WM_DRAWITEM: {
      // The picture at its natural size from the top-left corner; the rest of
      // the control shows the window colour.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      FillRect(item->hDC, &item->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
      DrawBitmap(item->hDC, FPicture.get(), 0, 0);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      return LabelColors(reinterpret_cast<HDC>(wParam));
  }
  return Default(message, wParam, lParam);
}

}  // namespace arv::win32
