// The pictures compiled into the installer_ui library.
#pragma once

namespace arv {

// Registers the library's resources (":/installer/..."). A static library's
// resources are dropped by the linker unless some code refers to them; this
// call is that reference. Registers once however often it is called; the
// windows that use the pictures call it themselves.
void InitUiResources();

}  // namespace arv
