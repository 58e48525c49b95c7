// Reading a Windows bitmap (BMP) file for the background window.
#pragma once

#include <QImage>
#include <string>

#include "installer/core/BitmapCheck.h"

namespace arv {

// Reads the bitmap at path. A zero-byte file is an empty picture, not a
// failure. Throws what ReadBitmapFile throws, and EInvalidGraphic when Qt
// cannot decode the bitmap.
QImage LoadBitmapFile(const std::string& path);

}  // namespace arv
