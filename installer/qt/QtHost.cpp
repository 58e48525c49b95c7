/*
 * Serves the restore component from Qt: it gives the event loop a turn at most once per slice, and
 * translates message requests and their answers between the component's types and Qt's.
 */
#include "installer/qt/QtHost.h"

#include <QCoreApplication>

#include "installer/qt/MessageBoxes.h"

namespace arv {

void TQtHost::ProcessMessages() {
  // The timer is invalid until the first run, so the first call goes straight through.
  if (FSinceLastRun.isValid() && FSinceLastRun.elapsed() < kSliceMs) return;
  QCoreApplication::processEvents();
  // Restarted after the events are handled, so the time they took does not count towards the next
  // slice.
  FSinceLastRun.start();
}

TMsgResult TQtHost::MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                               TMsgButtons buttons) {
  QMessageBox::Icon qtIcon = icon == TMsgIcon::Error         ? QMessageBox::Critical
                             : icon == TMsgIcon::Warning     ? QMessageBox::Warning
                             : icon == TMsgIcon::Information ? QMessageBox::Information
                                                             : QMessageBox::NoIcon;
  QMessageBox::StandardButtons qtButtons =
      buttons == TMsgButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  auto answer = ShowMessageDialog(QString::fromLocal8Bit(text.c_str()), QString::fromLocal8Bit(caption.c_str()),
                                  qtIcon, qtButtons);
  return answer == QMessageBox::Ok ? TMsgResult::Ok : TMsgResult::Cancel;
}

}  // namespace arv
