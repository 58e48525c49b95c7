#include "installer/Centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace arv {

QPoint CentredPosition(const QRect& desktop, const QSize& window) {
  return QPoint(std::max(0, (desktop.width() - window.width()) / 2),
                std::max(0, (desktop.height() - window.height()) / 2));
}

void CentreOnDesktop(QWidget& window) {
  // The frame's size is known, where the platform can know it before the
  // window is mapped, only once the native window exists.
  window.winId();
  QRect desktop;
  for (QScreen* s : QGuiApplication::screens()) desktop |= s->geometry();
  window.move(CentredPosition(desktop, window.frameGeometry().size()));
}

}  // namespace arv
