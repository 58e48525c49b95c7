#include "installer/qt/Centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace arv {

QPoint CentredPosition(const QRect& desktop, const QSize& window) {
  return QPoint(std::max(0, (desktop.width() - window.width()) / 2),
                std::max(0, (desktop.height() - window.height()) / 2));
}

QRect DesktopRect() {
  QRect desktop;
  for (QScreen* s : QGuiApplication::screens()) desktop |= s->geometry();
  return desktop;
}

void CentreOnDesktop(QWidget& window) {
  // The frame's size is known, where the platform can know it before the
  // window is mapped, only once the native window exists.
  window.winId();
  window.move(CentredPosition(DesktopRect(), window.frameGeometry().size()));
}

TFirstShowCentring::TFirstShowCentring(QWidget& window) : QObject(&window), FWindow(window) {
  FrameSize = [this] { return FWindow.frameGeometry().size(); };
  FWindow.installEventFilter(this);
}

void TFirstShowCentring::Place() {
  if (FPlaced) return;
  FPlaced = true;
  FWindow.winId();
  FPlacedWith = FrameSize();
  FWindow.move(CentredPosition(DesktopRect(), FPlacedWith));
  FClientAt = FWindow.geometry().topLeft();
  FWatching = true;
}

bool TFirstShowCentring::eventFilter(QObject* watched, QEvent* event) {
  if (FWatching && watched == &FWindow) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Paint:
      case QEvent::WindowActivate: {
        if (FWindow.geometry().topLeft() != FClientAt) {
          FWatching = false;  // moved by someone else: where it stands is where it is wanted
          break;
        }
        const QSize frame = FrameSize();
        if (frame == FPlacedWith) break;
        FWatching = false;
        FWindow.move(CentredPosition(DesktopRect(), frame));
        break;
      }
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace arv
