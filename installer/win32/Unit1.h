// The main window: names the application, proposes a directory, and runs the
// install when "&Full Install" is pressed. It is the presenter's view of all
// three windows, reaching the other two through Form2 and Form3.
#pragma once

#include <string>

#include "installer/core/SetupPresenter.h"
#include "installer/win32/Application.h"
#include "installer/win32/Window.h"

namespace arv::win32 {

class TForm1 : public TWindow, public TSetupView {
 public:
  static constexpr int ClientWidth = 436;
  static constexpr int ClientHeight = 170;
  enum : int { IdButton1 = 101, IdButton2, IdEdit1, IdButton3 };

  // owner: the window the main window always lies in front of.
  explicit TForm1(HWND owner);

  HWND Image1;
  HWND Label1;
  HWND Label2;
  HWND Button1;  // "&Full Install"
  HWND Button2;  // "E&xit Install"
  HWND Edit1;
  HWND Button3;  // "..."
  TSetupPresenter Presenter;

  // Makes the window visible, running FormShow the first time; a failure of
  // that is shown in the failure display once the window is on screen.
  void Show();

  // TSetupView.
  void SetMainCaption(const std::string& text) override;
  void SetIntro(const std::string& text) override;
  std::string Directory() override;
  void SetDirectory(const std::string& text) override;
  bool SelectDirectory(std::string& dir) override;
  void HideMain() override;
  void CloseMain() override;
  void SetBackgroundTitle(const std::string& text) override;
  void LoadBackgroundPicture(const std::string& path) override;
  void HideBackgroundTitle() override;
  void ShowBackground() override;
  void SetProgressCaption(const std::string& text) override;
  void StartProgress() override;
  void SetProgress(int percent) override;
  void SetProgressFile(const std::string& path) override;
  void CloseProgress() override;
  TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                           TMsgButtons buttons) override;
  void ShowFailure(const std::string& message) override;
  THost& RestoreHost() override { return FHost; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Command(int id);

  TFont FBold;
  TFont FRegular;
  TWin32Host FHost;
  HWND FFocus = nullptr;  // the control that had the focus when the window was last active
  bool FShown = false;
};

extern TForm1* Form1;

}  // namespace arv::win32
