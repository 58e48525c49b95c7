// Where the installer's dialogs first appear: the middle of the desktop.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace arv {

// A window of frame size `window` centred on `desktop`, but never left of or
// above the origin.
QPoint CentredPosition(const QRect& desktop, const QSize& window);

// Moves window to the middle of the desktop, which spans every screen.
void CentreOnDesktop(QWidget& window);

}  // namespace arv
