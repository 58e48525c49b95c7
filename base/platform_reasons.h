// Reasons the platform layer gives of its own, for refusals the system has no
// code for. Their codes lie above every errno value and carry the bit Windows
// leaves to applications, so one set serves every implementation.
#pragma once

#include "platform.h"

namespace arv::platform {

// The text of one of these codes, or null for a code of the system's.
const char* OwnReason(TErrorCode code);

}  // namespace arv::platform
