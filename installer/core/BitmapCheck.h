// Reading a Windows bitmap (BMP) file for the background window, checked as
// far as the installer's failures need, before a toolkit decodes it.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"

namespace arv {

// "Bitmap image is not valid"
class EInvalidGraphic : public EBackupError {
 public:
  EInvalidGraphic();
};

// The bytes of the bitmap file at path, empty for a zero-byte file (an empty
// picture, not a failure). Throws EFOpenError when the file cannot be opened
// or read, EInvalidGraphic when it does not begin with "BM" or its header
// describes no bitmap, and EReadError ("Stream read error") when its headers
// promise more bytes than it holds.
std::vector<unsigned char> ReadBitmapFile(const std::string& path);

}  // namespace arv
