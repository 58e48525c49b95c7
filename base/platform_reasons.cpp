/*
 * Hands out the platform layer's own refusal codes through functions and maps them back to fixed
 * English text.
 */
#include "platform_reasons.h"

namespace arv::platform {

namespace {
// A new code here also needs a case in OwnReason, or ErrorMessage will ask Windows to describe it.
constexpr TErrorCode kNotRegularFile = 0x20000001;
constexpr TErrorCode kForeignDirectory = 0x20000002;
constexpr TErrorCode kSharedDirectory = 0x20000003;
}  // namespace

TErrorCode NotRegularFileError() { return kNotRegularFile; }
TErrorCode ForeignDirectoryError() { return kForeignDirectory; }
TErrorCode SharedDirectoryError() { return kSharedDirectory; }

const char* OwnReason(TErrorCode code) {
  switch (code) {
    case kNotRegularFile:
      return "Not a regular file";
    case kForeignDirectory:
      return "Directory belongs to another user";
    case kSharedDirectory:
      return "Directory is writable by other users";
    default:
      // Null, not an empty string, is what makes ErrorMessage go on to FormatMessageW.
      return nullptr;
  }
}

}  // namespace arv::platform
