/*
 * Adapts the core's title and end request to Qt, converting between QString and UTF-8 strings, and
 * sets a style that drops the icons from dialog buttons.
 */
#include "installer/qt/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QProxyStyle>

namespace arv {

QString ApplicationTitleFor(const QString& executableName) {
  return QString::fromStdString(ProgramTitleFor(executableName.toStdString()));
}

QString ApplicationTitle() { return QString::fromStdString(ProgramTitle()); }

void SetApplicationTitle(const QString& value) { SetProgramTitle(value.toStdString()); }

namespace {

class TInstallerStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    // Other hints keep the base style's answer.
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void UseInstallerStyle() { QApplication::setStyle(new TInstallerStyle); }  // the application owns it

void EndThroughEventLoop() {
  SetEndAction([](int exitCode) {
    // Without an application object the request does nothing here. The queued call runs after this
    // one returns, so it holds its own copy of exitCode.
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
  });
}

}  // namespace arv
