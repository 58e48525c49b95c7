// The main window: names the application, proposes a directory, and runs the
// install when "&Full Install" is pressed. It is the presenter's view of all
// three windows, reaching the other two through Form2 and Form3.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "installer/qt/Centring.h"
#include "installer/qt/Image.h"
#include "installer/qt/QtHost.h"
#include "installer/core/SetupPresenter.h"

namespace arv {

class TForm1 : public QWidget, public TSetupView {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 436;
  static constexpr int ClientHeight = 170;

  explicit TForm1(QWidget* parent = nullptr);

  TImage* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* Button1;  // "&Full Install"
  QPushButton* Button2;  // "E&xit Install"
  QLineEdit* Edit1;
  QPushButton* Button3;  // "..."
  TSetupPresenter Presenter;
  setup::TLineBuffer& Memo1 = Presenter.Memo1;
  TBackupFile& BackupFile1 = Presenter.BackupFile1;
  // The temporary configuration copy (tests point it elsewhere).
  setup::TTempConfigFile& TempFile = Presenter.TempFile;

  // The handlers, named after the control and the event.
  void FormShow() { Presenter.FormShow(); }
  void FormClose() { Presenter.FormClose(); }
  void Button1Click() { Presenter.Button1Click(); }
  void Button2Click() { Presenter.Button2Click(); }
  void Button3Click() { Presenter.Button3Click(); }
  // Asks a running install to stop after the current block (the progress
  // window's Cancel button and close box).
  void CancelInstall() { Presenter.CancelInstall(); }

  // Centres the window with its frame the first time it is shown.
  TFirstShowCentring* Centring;
  void setVisible(bool visible) override;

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
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TQtHost FHost;
  bool FShown = false;
};

extern TForm1* Form1;

}  // namespace arv
