#include "errors.h"

#include "platform.h"

namespace arv {

EReadError::EReadError() : EBackupError("Stream read error") {}

EFOpenError::EFOpenError(const std::string& path, int err)
    : EBackupError("Cannot open file \"" + path + "\". " + platform::ErrorMessage(err)) {}

EFCreateError::EFCreateError(const std::string& path, int err)
    : EBackupError("Cannot create file \"" + path + "\". " + platform::ErrorMessage(err)) {}

}  // namespace arv
