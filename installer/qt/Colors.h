// The named colours the windows' layouts are given in.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace arv {

inline const QColor clBlack{0, 0, 0};
inline const QColor clWhite{255, 255, 255};
inline const QColor clBlue{0, 0, 255};
inline const QColor clNavy{0, 0, 128};

// The colour that turns c into its opposite under an exclusive or with white.
inline QColor InverseOf(const QColor& c) {
  return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

// Windows of these layouts are painted in the system's button-face colour.
inline void UseButtonFace(QWidget* window) {
  window->setAutoFillBackground(true);
  QPalette p = window->palette();
  p.setColor(QPalette::Window, p.color(QPalette::Button));
  window->setPalette(p);
}

}  // namespace arv
