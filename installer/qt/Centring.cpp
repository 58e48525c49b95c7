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

TFirstShowCentring::TFirstShowCentring(QWidget& window) : QObject(&window), window_(window) {
  FrameSize = [this] { return window_.frameGeometry().size(); };
  window_.installEventFilter(this);
}

void TFirstShowCentring::Place() {
  if (placed_) return;
  placed_ = true;
  window_.winId();
  placedWith_ = FrameSize();
  window_.move(CentredPosition(DesktopRect(), placedWith_));
  clientAt_ = window_.geometry().topLeft();
  watching_ = true;
}

bool TFirstShowCentring::eventFilter(QObject* watched, QEvent* event) {
  if (watching_ && watched == &window_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Paint:
      case QEvent::WindowActivate: {
        if (window_.geometry().topLeft() != clientAt_) {
          watching_ = false;  // moved by someone else: where it stands is where it is wanted
          break;
        }
        const QSize frame = FrameSize();
        if (frame == placedWith_) break;
        watching_ = false;
        window_.move(CentredPosition(DesktopRect(), frame));
        break;
      }
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace arv
