// The restore component's host in the graphical installer: pending window
// messages are handled between blocks, and boxes are Qt message boxes.
#pragma once

#include <QElapsedTimer>

#include "restore/host.h"

namespace arv {

class TQtHost : public THost {
 public:
  // The component asks after every block, thousands of times a second. The
  // window system runs when a slice has passed since it last ran: often
  // enough that the windows repaint smoothly and a click is taken within a
  // few milliseconds, seldom enough that painting never slows the install.
  static constexpr qint64 kSliceMs = 10;

  void ProcessMessages() override;
  TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;

 private:
  QElapsedTimer FSinceLastRun;
};

}  // namespace arv
