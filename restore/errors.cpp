/*
 * Turns read, open and create failures into messages; the open and create errors end with
 * strerror's wording for the errno value handed in.
 */
#include "errors.h"

#include <cstring>

namespace arv {

EReadError::EReadError() : EBackupError("Stream read error") {}

EFOpenError::EFOpenError(const std::string& path, int err)
    : EBackupError("Cannot open file \"" + path + "\". " + std::strerror(err)) {}

EFCreateError::EFCreateError(const std::string& path, int err)
    : EBackupError("Cannot create file \"" + path + "\". " + std::strerror(err)) {}

}  // namespace arv
