#include "installer/qt/QuickStart.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace arv {

void PrepareWindowSystem() {
  if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

TFontWarmUp::TFontWarmUp() {
  // Qt's own fontconfig, looked up rather than linked: where the library is
  // missing there is nothing to warm, and Qt loads it when it needs it.
  using TInit = int (*)();
  if (auto init = reinterpret_cast<TInit>(dlsym(RTLD_DEFAULT, "FcInit"))) FThread = std::thread([init] { init(); });
}

void TFontWarmUp::Wait() {
  if (FThread.joinable()) FThread.join();
}

void EndWithoutTeardown([[maybe_unused]] int status) {
#if !defined(__SANITIZE_ADDRESS__)
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}

}  // namespace arv
