// The installer's three windows over a folder of their own, with scripted
// message boxes and the end of the application recorded instead of taken.
#pragma once

#include <QCoreApplication>
#include <string>

#include "installer/qt/Application.h"
#include "installer/qt/MessageBoxes.h"
#include "installer/qt/Unit1.h"
#include "installer/qt/Unit2.h"
#include "installer/qt/Unit3.h"
#include "pack/config_writer.h"
#include "temp_dir.h"

struct TInstallerFixture {
  arv::test::TTempDir dir;  // the executable's folder
  arv::TMessageScript boxes;
  int endCode = -1;

  TInstallerFixture() {
    arv::SetExecutableDirectory(dir.path());
    arv::SetApplicationTitle(QStringLiteral("Setup"));
    arv::ResetEndRequest();
    arv::SetEndAction([this](int code) { endCode = code; });
    arv::Form1 = new arv::TForm1;
    arv::Form2 = new arv::TForm2;
    arv::Form3 = new arv::TForm3;
    arv::Form1->TempFile = arv::setup::TTempConfigFile(TempPath());
  }
  ~TInstallerFixture() {
    delete arv::Form3;
    delete arv::Form2;
    delete arv::Form1;
    arv::Form1 = nullptr;
    arv::Form2 = nullptr;
    arv::Form3 = nullptr;
    arv::SetEndAction(nullptr);
    arv::ResetEndRequest();
  }
  std::string TempPath() const { return dir / "SETUP1.TMP"; }
  void Config(const std::string& iniText) { arv::pack::WriteConfigFile(dir / "SETUPMN.ARV", iniText); }
  // Shows the main window as the event loop does at start-up.
  void Start() {
    arv::Form1->show();
    QCoreApplication::processEvents();
  }
};
