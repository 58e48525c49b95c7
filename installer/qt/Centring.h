// Where the installer's dialogs first appear: the middle of the desktop.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace arv {

// A window of frame size `window` centred on `desktop`, but never left of or
// above the origin.
QPoint CentredPosition(const QRect& desktop, const QSize& window);

// The desktop, which spans every screen.
QRect DesktopRect();

// Moves window to the middle of the desktop, frame included as far as it is
// known now.
void CentreOnDesktop(QWidget& window);

// Centres a window with its frame the first time it is shown. A window
// manager adds the frame only once the window is mapped, so a window placed
// before then is centred without it; when the frame turns out other than the
// one it was placed with, and the window still stands where it was put, it is
// placed once more. A window the user has moved meanwhile stays where it is.
class TFirstShowCentring : public QObject {
 public:
  explicit TFirstShowCentring(QWidget& window);
  // Called as the window is about to be shown; acts the first time only.
  void Place();
  // The frame's size as the window system knows it (tests script it).
  std::function<QSize()> FrameSize;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& FWindow;
  bool FPlaced = false;
  bool FWatching = false;
  QSize FPlacedWith;  // the frame size the placement assumed
  QPoint FClientAt;   // where the placement put the client area
};

}  // namespace arv
