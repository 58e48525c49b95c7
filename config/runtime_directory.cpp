#include "config/runtime_directory.h"

#include "base/platform.h"

namespace arv::setup {

TRuntimeDirectory RuntimeDirectory() {
  platform::TErrorCode err = 0;
  std::string path = platform::RuntimeDirectory(err);
  return {path, err};
}

}  // namespace arv::setup
