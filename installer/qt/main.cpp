// setup: the installer. Started without arguments beside its data files.
#include <QApplication>

#include "installer/qt/Application.h"
#include "installer/qt/QuickStart.h"
#include "installer/qt/StartupFailure.h"
#include "installer/qt/Unit1.h"
#include "installer/qt/Unit2.h"
#include "installer/qt/Unit3.h"

int main(int argc, char** argv) {
  arv::PrepareWindowSystem();
  arv::TFontWarmUp fonts;
  arv::WatchWindowSystemStart();
  QApplication app(argc, argv);
  arv::EndWindowSystemWatch();
  fonts.Wait();
  arv::UseInstallerStyle();
  // Only the main window's close ends the installer, never the last visible window.
  app.setQuitOnLastWindowClosed(false);
  arv::EndThroughEventLoop();
  arv::Form1 = new arv::TForm1;
  arv::Form2 = new arv::TForm2;
  arv::Form3 = new arv::TForm3;
  arv::Form1->show();
  int status = app.exec();
  arv::EndWithoutTeardown(status);
  delete arv::Form3;
  delete arv::Form2;
  delete arv::Form1;
  return status;
}
