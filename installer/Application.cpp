/*
 * Holds the installer's title, program directory and end request in variables shared by the whole
 * process. Title and directory are worked out from the running Qt application when first asked
 * for, unless a caller has set them.
 */
#include "installer/Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace arv {

namespace {
QString title;
std::string exeDir;
bool endRequested = false;
std::function<void(int)> endAction;
}  // namespace

QString ApplicationTitleFor(const QString& executableName) {
  QString name = QFileInfo(executableName).fileName();
  // The cut is at the first dot, so "SETUP.v2.exe" becomes "SETUP" and then "Setup".
  int dot = name.indexOf('.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle() {
  // Null means unset: a title set to "" stays, while a null one is worked out again.
  if (title.isNull() && QCoreApplication::instance())
    title = ApplicationTitleFor(QCoreApplication::applicationFilePath());
  return title;
}

void SetApplicationTitle(const QString& value) { title = value; }

std::string ExecutableDirectory() {
  if (exeDir.empty() && QCoreApplication::instance())
    exeDir = QCoreApplication::applicationDirPath().toStdString() + "/";
  return exeDir;
}

void SetExecutableDirectory(const std::string& dir) {
  exeDir = dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

void RequestEnd(int exitCode) {
  endRequested = true;
  // An end action replaces the Qt exit, and it already sees EndRequested() as true.
  if (endAction) return endAction(exitCode);
  // Queued: the code that asked (a handler, a running restore) runs to its end first.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

bool EndRequested() { return endRequested; }
void SetEndAction(std::function<void(int)> action) { endAction = std::move(action); }
void ResetEndRequest() { endRequested = false; }

}  // namespace arv
