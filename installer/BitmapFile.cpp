/*
 * Decodes a file read whole into memory; no bytes give a null image instead of a decoding failure.
 */
#include "installer/BitmapFile.h"

namespace arv {

QImage LoadBitmapFile(const std::string& path) {
  const std::vector<unsigned char> data = ReadBitmapFile(path);
  if (data.empty()) return QImage();
  QImage image;
  if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "BMP")) throw EInvalidGraphic();
  return image;
}

}  // namespace arv
