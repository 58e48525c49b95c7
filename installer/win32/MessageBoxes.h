// The installer's modal boxes on Windows: its own message dialogs (the
// restore component's prompts and error boxes, the completion box) and the
// failure display. Both are MessageBoxW boxes centred on the screen that keep
// every other window of the installer from input while they are open.
#pragma once

#include <string>

#include "restore/host.h"

namespace arv::win32 {

// A message dialog of the installer's own. Once the end of the application
// has been requested it closes at once, answering Cancel (or OK when that is
// its only button). OK is the default; Escape and the close box answer Cancel.
TMsgResult ShowMessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                             TMsgButtons buttons);

// The failure display for a failure with this message: FailureText(message),
// the application title as caption, the error icon and one OK button. It
// always waits for the user.
void ShowFailure(const std::string& message);

}  // namespace arv::win32
