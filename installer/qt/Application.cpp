/*
 * Converts titles between QString and the core's std::string as UTF-8, and installs an end action
 * that leaves the Qt event loop.
 */
#include "installer/qt/Application.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace arv {

QString ApplicationTitleFor(const QString& executableName) {
  return QString::fromStdString(ProgramTitleFor(executableName.toStdString()));
}

QString ApplicationTitle() { return QString::fromStdString(ProgramTitle()); }

void SetApplicationTitle(const QString& value) { SetProgramTitle(value.toStdString()); }

void EndThroughEventLoop() {
  SetEndAction([](int exitCode) {
    // Without an application object there is no loop to leave, so the request does nothing.
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
  });
}

}  // namespace arv
