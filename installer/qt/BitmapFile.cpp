#include "installer/qt/BitmapFile.h"

namespace arv {

QImage LoadBitmapFile(const std::string& path) {
  const std::vector<unsigned char> data = ReadBitmapFile(path);
  if (data.empty()) return QImage();
  QImage image;
  if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "BMP")) throw EInvalidGraphic();
  // A bitmap is drawn opaque, as Windows draws one: the fourth byte of a
  // 32-bit pixel (an alpha of 0 in many a file) hides nothing.
  if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
  return image;
}

}  // namespace arv
