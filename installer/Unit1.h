// The main window: names the application, proposes a directory, and runs the
// install when "&Full Install" is pressed.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "installer/Image.h"
#include "config/line_buffer.h"
#include "config/temp_config_file.h"
#include "restore/backup.h"

namespace arv {

class TForm1 : public QWidget {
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
  setup::TLineBuffer Memo1;  // carries the inflated configuration to its temporary copy
  TBackupFile BackupFile1;

  // Handlers, named after the control and the event.
  void FormShow();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void BackupFile1Progress(TObject* Sender, std::string Filename, TPercentage Percent, bool& Continue);
  void BackupFile1FileRestored(TObject* Sender, std::string& Filename, std::unique_ptr<TFileStream>& Stream);

  // The temporary configuration copy (tests point it elsewhere).
  setup::TTempConfigFile TempFile;

  // Asks a running install to stop after the current block (the progress
  // window's Cancel button and close box).
  void CancelInstall();

  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // How the install run ended, for the process's exit status.
  enum class TOutcome { None, Completed, Incomplete };
  void Finish(TOutcome outcome);
  bool FShown = false;
  bool FPlaced = false;
  bool FInstalling = false;
  bool FCancelRequested = false;
  bool FRestoreEnded = false;  // the final progress report arrived
  TOutcome FOutcome = TOutcome::None;
};

extern TForm1* Form1;

}  // namespace arv
