/*
 * Builds the installer's main window and connects it with the presenter that makes the decisions.
 * Clicks pass through Command to the presenter, which is given this form at construction; the
 * short methods at the end carry out its requests on this window, on the background window Form2
 * and on the progress window Form3. Form2 and Form3 are used without a null test, so both must be
 * set before those methods are called. Exceptions from a click or from the first show end in a
 * failure box.
 */
#include "installer/win32/Unit1.h"

#include "installer/core/SetupTexts.h"
#include "installer/win32/MessageBoxes.h"
#include "installer/win32/SelectDirectoryDialog.h"
#include "installer/win32/Unit2.h"
#include "installer/win32/Unit3.h"

namespace arv::win32 {

TForm1* Form1 = nullptr;

namespace {

// Posted to show a failure of the first show once the window is on screen.
constexpr UINT kShowFailure = WM_APP + 1;

// Fixed size, wrapped at word boundaries; what does not fit is cut off at the bottom.
constexpr DWORD kWrappedLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

}  // namespace

// The form keeps FBold and FRegular because the controls receive only the raw handles; the fonts
// must last as long as the controls use them.
TForm1::TForm1(HWND owner) : Presenter(*this), FBold(SansSerif(true)), FRegular(SansSerif(false)) {
  Create({L"TForm1", COLOR_BTNFACE, ProgramIcon()}, kDialogFrame, kDialogFrameEx, texts::kDesignCaption, 0, 0,
         ClientWidth, ClientHeight, owner);
  HWND w = Handle();
  KeepDialogMenu(w);
  // Owner-drawn: the icon appears only through WM_DRAWITEM in HandleMessage.
  Image1 = MakeControl(w, L"STATIC", "", SS_OWNERDRAW, 0, PxRect(16, 16, 33, 33), 0, nullptr);
  Label1 = MakeControl(w, L"STATIC", texts::kIntro, kWrappedLabel, 0, PxRect(56, 16, 241, 49), 0, FBold.get());
  Label2 = MakeControl(w, L"STATIC", texts::kChooseDirectory, kWrappedLabel, 0, PxRect(56, 72, 241, 41), 0,
                       FBold.get());
  // Creation order is tab order. No button is the default one: Enter presses
  // the button that has the focus, Escape presses none.
  Button1 = MakeControl(w, L"BUTTON", texts::kFullInstall, kButton, 0, PxRect(344, 16, 83, 25), IdButton1,
                        FBold.get());
  Button2 = MakeControl(w, L"BUTTON", texts::kExitInstall, kButton, 0, PxRect(344, 48, 83, 25), IdButton2,
                        FBold.get());
  Edit1 = MakeControl(w, L"EDIT", "c:\\", ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP, WS_EX_CLIENTEDGE,
                      PxRect(72, 120, 177, 21), IdEdit1, FRegular.get());
  Button3 = MakeControl(w, L"BUTTON", texts::kBrowse, kButton, 0, PxRect(257, 120, 18, 21), IdButton3,
                        FRegular.get());
  // Gives the first WM_ACTIVATE a control to focus, before any focus has been remembered.
  FFocus = Button1;
}

void TForm1::Show() {
  std::string failure;
  if (!FShown) {
    // Set before FormShow runs, so neither a nested call nor a later Show after an exception
    // repeats the first-time work. Later calls also leave the window where it is.
    FShown = true;
    try {
      Presenter.FormShow();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    CentreOnDesktop(Handle());
  }
  ::ShowWindow(Handle(), SW_SHOW);
  ::UpdateWindow(Handle());
  // The message carries a heap string whose ownership passes to the kShowFailure handler. Posting
  // lets Show return before the modal box opens.
  if (!failure.empty())
    ::PostMessageW(Handle(), kShowFailure, 0, reinterpret_cast<LPARAM>(new std::string(std::move(failure))));
}

// Exceptions are caught here because this runs inside a window procedure, and they must not travel
// through the system code that called it.
void TForm1::Command(int id) {
  try {
    switch (id) {
      case IdButton1: Presenter.Button1Click(); break;
      case IdButton2: Presenter.Button2Click(); break;
      case IdButton3: Presenter.Button3Click(); break;
    }
  } catch (const std::exception& e) {
    win32::ShowFailure(e.what());
  }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // IDOK and IDCANCEL (Enter and Escape away from a button) press nothing.
      if (HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      // Default is not called, since its handling of WM_CLOSE would destroy the window; it is only
      // hidden and can be shown again.
      Presenter.FormClose();
      HideMain();
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: the focus comes back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        // A focus outside this form is ignored, so FFocus only ever names one of its own controls.
        if (focus && ::IsChild(Handle(), focus)) FFocus = focus;
      } else if (FFocus) {
        ::SetFocus(FFocus);
      }
      return 0;
    case WM_DRAWITEM: {
      // No control id is checked, as Image1 is the only owner-drawn control made here.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      ::FillRect(item->hDC, &item->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
      ::DrawIconEx(item->hDC, 0, 0, ProgramIcon(), Px(32), Px(32), 0, nullptr, DI_NORMAL);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      return LabelColors(reinterpret_cast<HDC>(wParam));
    case kShowFailure: {
      // Takes over the string posted by Show before anything else, so it is freed even if showing
      // it throws.
      std::unique_ptr<std::string> failure(reinterpret_cast<std::string*>(lParam));
      win32::ShowFailure(*failure);
      return 0;
    }
  }
  return Default(message, wParam, lParam);
}

void TForm1::SetMainCaption(const std::string& text) { SetText(Handle(), text); }
void TForm1::SetIntro(const std::string& text) { SetText(Label1, text); }
std::string TForm1::Directory() { return TextOf(Edit1); }
void TForm1::SetDirectory(const std::string& text) { SetText(Edit1, text); }
// The qualifier picks the free function, since the plain name would find this method.
bool TForm1::SelectDirectory(std::string& dir) { return win32::SelectDirectory(dir, Handle()); }
void TForm1::HideMain() { ::ShowWindow(Handle(), SW_HIDE); }
// Sent rather than posted: FormClose has run and the window is hidden by the time this returns.
void TForm1::CloseMain() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

void TForm1::SetBackgroundTitle(const std::string& text) { Form2->SetTitleCaption(text); }
void TForm1::LoadBackgroundPicture(const std::string& path) { Form2->LoadPicture(path); }
void TForm1::HideBackgroundTitle() { Form2->HideTitle(); }
void TForm1::ShowBackground() { Form2->Show(); }

void TForm1::SetProgressCaption(const std::string& text) { Form3->SetCaption(text); }

// Percentage and file name are reset before the window is shown, so values from an earlier run
// don't appear. The focus is set last, because a hidden window's button can't usefully take it.
void TForm1::StartProgress() {
  Form3->Gauge1->SetProgress(0);
  Form3->SetFile(texts::kNoFileYet);
  // Cancelling and closing the window mean the same thing. Both callbacks hold a bare this, so the
  // form must still exist whenever Form3 calls them.
  Form3->OnCancel = [this] { Presenter.CancelInstall(); };
  Form3->OnClose = [this] { Presenter.CancelInstall(); };
  Form3->Show();
  ::SetFocus(Form3->Button1);
}

void TForm1::SetProgress(int percent) { Form3->Gauge1->SetProgress(percent); }
void TForm1::SetProgressFile(const std::string& path) { Form3->SetFile(path); }
void TForm1::CloseProgress() { Form3->Hide(); }

TMsgResult TForm1::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                                 TMsgButtons buttons) {
  return ShowMessageDialog(text, caption, icon, buttons);
}

// Without the qualifier this method would call itself without end.
void TForm1::ShowFailure(const std::string& message) { win32::ShowFailure(message); }

}  // namespace arv::win32
