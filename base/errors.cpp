/*
 * Builds the exact texts of the read, open and create failures; the constructors given an error
 * number turn it into words through platform::ErrorMessage and pass these on to the ones that take
 * a reason.
 */
#include "errors.h"

#include "platform.h"

namespace arv {

EReadError::EReadError() : EBackupError("Stream read error") {}

EFOpenError::EFOpenError(const std::string& path, int err) : EFOpenError(path, platform::ErrorMessage(err)) {}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : EBackupError("Cannot open file \"" + path + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& path, int err) : EFCreateError(path, platform::ErrorMessage(err)) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : EBackupError("Cannot create file \"" + path + "\". " + reason) {}

}  // namespace arv
