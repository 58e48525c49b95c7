// setup_bench ARCHIVE DIR [TIMES]: the installer's real install run, without
// a person: the windows on whatever platform Qt is given (offscreen for
// measuring), every box answered OK. It shows what processing window messages
// after every block costs next to `arv extract` on the same archive. TIMES,
// when given, receives the seconds from the start of the program to the
// click on "&Full Install" and those of the install run itself.
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include <filesystem>

#include "base/paths.h"
#include "base/platform.h"
#include "installer/qt/Application.h"
#include "installer/qt/MessageBoxes.h"
#include "installer/qt/Unit1.h"
#include "installer/qt/Unit2.h"
#include "installer/qt/Unit3.h"

namespace fs = std::filesystem;

// The installer reads setup.arv beside itself: the archive and its volumes
// are linked into a folder under that name.
static std::string LinkArchive(const fs::path& archive, const fs::path& folder) {
  fs::create_directories(folder);
  fs::create_symlink(fs::absolute(archive), folder / "setup.arv");
  for (int n = 2; n < 1000; ++n) {
    std::string number = arv::VolumeNumberText(n);
    fs::path volume = arv::VolumePath(archive.string(), number);
    if (!fs::exists(volume)) break;
    fs::create_symlink(fs::absolute(volume), arv::VolumePath((folder / "setup.arv").string(), number));
  }
  return folder.string();
}

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: setup_bench ARCHIVE DIR [TIMES]\n");
    return 2;
  }
  fs::path folder = fs::temp_directory_path() / ("setup-bench-" + std::to_string(arv::platform::ProcessId()));
  arv::SetExecutableDirectory(LinkArchive(argv[1], folder));
  arv::SetApplicationTitle(QStringLiteral("Setup"));
  arv::TMessageScript boxes;  // every box answered OK, none shown
  int status = -1;
  arv::SetEndAction([&status](int code) { status = code; });
  arv::Form1 = new arv::TForm1;
  arv::Form2 = new arv::TForm2;
  arv::Form3 = new arv::TForm3;
  arv::Form1->TempFile = arv::setup::TTempConfigFile((folder / "SETUP1.TMP").string());
  arv::Form1->Edit1->setText(QString::fromLocal8Bit(argv[2]));
  qint64 started = clock.nsecsElapsed();
  arv::Form1->Button1Click();
  qint64 installed = clock.nsecsElapsed() - started;
  if (argc == 4) {
    if (FILE* times = std::fopen(argv[3], "w")) {
      std::fprintf(times, "%.3f %.3f\n", started / 1e9, installed / 1e9);
      std::fclose(times);
    }
  }
  for (const auto& b : boxes.Shown)
    if (b.Text != "Setup Completed!" && !b.Text.startsWith("Please insert disk"))
      std::fprintf(stderr, "setup_bench: %s\n", qPrintable(b.Text));
  delete arv::Form3;
  delete arv::Form2;
  delete arv::Form1;
  fs::remove_all(folder);
  return status;
}
