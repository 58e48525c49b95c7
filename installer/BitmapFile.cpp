#include "installer/BitmapFile.h"

#include <QByteArray>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace arv {

EInvalidGraphic::EInvalidGraphic() : EBackupError("Bitmap image is not valid") {}

namespace {

constexpr std::int64_t kFileHeaderSize = 14;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

QByteArray ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) throw EFOpenError(path, errno);
  QByteArray data;
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    data.append(buffer, static_cast<qsizetype>(n));
    if (n < sizeof buffer) break;
  }
  // A directory opens, and only the read says why it is no file.
  if (std::ferror(file.get())) throw EFOpenError(path, errno);
  return data;
}

std::int64_t U16(const QByteArray& d, int at) {
  return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8;
}

std::int64_t U32(const QByteArray& d, int at) {
  return U16(d, at) | U16(d, at + 2) << 16;
}

std::int64_t I32(const QByteArray& d, int at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(U32(d, at)));
}

void NeedBytes(const QByteArray& data, std::int64_t count) {
  if (data.size() < count) throw EReadError();
}

struct PixelLayout {
  std::int64_t width, height, bitCount, compression, imageSize;
};

// The two header generations: the 12-byte core header with 16-bit sizes and
// no compression, and the 40-byte header and its longer successors.
PixelLayout ReadInfoHeader(const QByteArray& data) {
  NeedBytes(data, kFileHeaderSize + 4);
  const std::int64_t infoSize = U32(data, 14);
  if (infoSize < 12) throw EInvalidGraphic();
  NeedBytes(data, kFileHeaderSize + infoSize);
  if (infoSize == 12) return {U16(data, 18), U16(data, 20), U16(data, 24), 0, 0};
  if (infoSize < 40) throw EInvalidGraphic();
  return {I32(data, 18), I32(data, 22), U16(data, 28), U32(data, 30), U32(data, 34)};
}

std::int64_t PixelBytes(const PixelLayout& p) {
  constexpr std::int64_t kRgb = 0, kBitFields = 3;
  if (p.width <= 0 || p.height == 0) throw EInvalidGraphic();
  switch (p.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw EInvalidGraphic();
  }
  if (p.compression != kRgb && p.compression != kBitFields) return p.imageSize;
  const std::int64_t stride = (p.width * p.bitCount + 31) / 32 * 4;
  return stride * (p.height < 0 ? -p.height : p.height);
}

}  // namespace

QImage LoadBitmapFile(const std::string& path) {
  const QByteArray data = ReadWholeFile(path);
  if (data.isEmpty()) return QImage();
  if (!data.startsWith("BM")) throw EInvalidGraphic();
  NeedBytes(data, kFileHeaderSize);
  const std::int64_t fileSize = U32(data, 2);
  const std::int64_t pixelOffset = U32(data, 10);
  const std::int64_t pixelBytes = PixelBytes(ReadInfoHeader(data));
  // A bitmap shorter than its header promises is a failed read, whatever a
  // decoder would make of the rows that are there.
  NeedBytes(data, fileSize);
  NeedBytes(data, pixelOffset + pixelBytes);
  QImage image;
  if (!image.loadFromData(data, "BMP")) throw EInvalidGraphic();
  return image;
}

}  // namespace arv
