/*
 * Asks the platform for the runtime directory and falls back to a fresh private one.
 */
#include "config/runtime_directory.h"

#include "base/platform.h"

namespace arv::setup {

TRuntimeDirectory RuntimeDirectory() {
  platform::TErrorCode err = 0;
  std::string path = platform::RuntimeDirectory(err);
  if (err == 0) return {path, 0, false};
  platform::TErrorCode freshErr = 0;
  std::string fresh = platform::MakePrivateTemporaryDirectory(freshErr);
  // When both fail, the first path and its error are reported.
  if (freshErr != 0) return {path, err, false};
  return {fresh, 0, true};
}

}  // namespace arv::setup
