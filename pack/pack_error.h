// Failures of the archive writer.
#pragma once

#include "base/errors.h"

namespace arv::pack {

// Raised when an archive cannot be written as asked: a name the format cannot
// carry, a volume size too small to make progress, a total beyond the header's
// range. Deriving from EBackupError lets a caller catch every archive failure in
// one place; what() says what went wrong and where.
class EPackError : public EBackupError {
 public:
  using EBackupError::EBackupError;
};

}  // namespace arv::pack
