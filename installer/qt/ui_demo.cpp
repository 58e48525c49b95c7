// Shows the background and progress windows filled in as during an install.
//
//   ui_demo                       shows both windows until the progress window closes
//   ui_demo --screenshots DIR     saves DIR/background-window.png and
//                                 DIR/progress-window.png, then exits
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "installer/qt/Unit2.h"
#include "installer/qt/Unit3.h"

namespace {

// Lets the window system map and paint the window before it is captured.
bool WaitUntilPainted(QWidget* w) {
  QElapsedTimer timer;
  timer.start();
  while (!(w->windowHandle() && w->windowHandle()->isExposed())) {
    if (timer.hasExpired(10000)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Exposure comes before the first paint reaches the server.
  QElapsedTimer settle;
  settle.start();
  while (!settle.hasExpired(500)) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return true;
}

bool Save(const QPixmap& shot, const QString& path) {
  if (shot.save(path, "PNG")) return true;
  std::fprintf(stderr, "ui_demo: cannot write %s\n", qPrintable(path));
  return false;
}

int TakeScreenshots(const QString& dir) {
  QScreen* screen = QGuiApplication::primaryScreen();
  arv::Form2->show();
  if (!WaitUntilPainted(arv::Form2)) return 1;
  if (!Save(screen->grabWindow(0), QDir(dir).filePath("background-window.png"))) return 1;

  arv::Form3->show();
  if (!WaitUntilPainted(arv::Form3)) return 1;
  const QRect frame = arv::Form3->frameGeometry();
  const QPixmap shot =
      screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return Save(shot, QDir(dir).filePath("progress-window.png")) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  arv::Form2 = new arv::TForm2;
  arv::Form3 = new arv::TForm3;

  const QString name = QStringLiteral("Demo Application 2.1");
  arv::Form2->Label1->SetCaption(name);
  arv::Form2->Label2->SetCaption(name);
  arv::Form3->setWindowTitle(QStringLiteral("Demo Application Setup"));
  arv::Form3->Label3->SetCaption(
      QStringLiteral("/opt/demo-application/share/doc/demo-application/examples/"
                     "configuration/advanced-settings-reference.txt"));
  arv::Form3->Gauge1->SetProgress(42);

  const QStringList args = app.arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--screenshots"));
  if (at >= 0) {
    if (at + 1 >= args.size()) {
      std::fprintf(stderr, "usage: ui_demo [--screenshots DIR]\n");
      return 2;
    }
    return TakeScreenshots(args[at + 1]);
  }

  arv::Form2->show();
  arv::Form3->show();
  arv::Form3->OnClose = [] { QCoreApplication::quit(); };
  return app.exec();
}
