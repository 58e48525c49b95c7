#include "installer/qt/UiResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitInstallerUiResources() { Q_INIT_RESOURCE(installer_ui); }

namespace arv {

void InitUiResources() {
  static const bool registered = (InitInstallerUiResources(), true);
  (void)registered;
}

}  // namespace arv
