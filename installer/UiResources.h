// The pictures compiled into the installer_ui library.
#pragma once

namespace arv {

// Registers the library's resources (":/installer/..."). A static library's
// resources are dropped by the linker unless some code refers to them; this
// call is that reference. Safe to call more than once.
void InitUiResources();

}  // namespace arv
