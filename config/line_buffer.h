// The installer's hidden multi-line text box that carries the inflated
// configuration to its temporary copy. Loading text into it normalises the
// text the way a Windows edit control does, and the copy gets it as changed.
#pragma once

#include <string>

#include "base/stream.h"

namespace arv::setup {

class TLineBuffer {
 public:
  // The text the box holds before anything is loaded: its own name as one line.
  const std::string& Text() const { return FText; }

  // The text ends at its first NUL byte; CR LF pairs stay, and every other CR
  // or LF becomes CR LF.
  void SetText(const std::string& text);

  // Loads every byte from Stream's position to its end.
  void LoadFromStream(TStream& Stream);

 private:
  std::string FText = "Memo1\r\n";
};

}  // namespace arv::setup
