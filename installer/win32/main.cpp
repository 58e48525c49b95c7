// setup.exe: the installer for Windows. Started without arguments beside its
// data files.
#include <memory>

#include "installer/win32/Application.h"
#include "installer/win32/Unit1.h"
#include "installer/win32/Unit2.h"
#include "installer/win32/Unit3.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace arv::win32;
  InitApplication();
  // The background is made first: it owns the two dialogs, which therefore
  // always lie in front of it.
  auto form2 = std::make_unique<TForm2>();
  auto form1 = std::make_unique<TForm1>(form2->Handle());
  auto form3 = std::make_unique<TForm3>(form2->Handle());
  Form1 = form1.get();
  Form2 = form2.get();
  Form3 = form3.get();
  Form1->Show();
  return RunMessageLoop();
}
