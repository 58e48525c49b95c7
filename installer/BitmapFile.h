// Reading a Windows bitmap (BMP) file for the background window.
#pragma once

#include <QImage>
#include <string>

#include "base/errors.h"

namespace arv {

// "Bitmap image is not valid"
class EInvalidGraphic : public EBackupError {
 public:
  EInvalidGraphic();
};

// Reads the bitmap at path. A zero-byte file is an empty picture, not a
// failure. Throws EFOpenError when the file cannot be opened or read,
// EInvalidGraphic when it is not a bitmap Qt can decode, and EReadError
// ("Stream read error") when its header promises more bytes than it holds.
QImage LoadBitmapFile(const std::string& path);

}  // namespace arv
