// The restore component's host in the graphical installer: pending window
// messages are handled after every block, and boxes are Qt message boxes.
#pragma once

#include "restore/host.h"

namespace arv {

class TQtHost : public THost {
 public:
  void ProcessMessages() override;
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
};

}  // namespace arv
