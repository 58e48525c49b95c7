/*
 * Loads a bitmap whole and tests its headers against the bytes really held, without decoding
 * pixels. ReadInfoHeader extracts the size fields and PixelBytes turns them into the byte count
 * the data must cover. The U16, U32 and I32 readers check no bounds, so NeedBytes has to run
 * before them.
 */
#include "installer/core/BitmapCheck.h"

#include <cstdint>

#include "base/stream.h"

namespace arv {

EInvalidGraphic::EInvalidGraphic() : EBackupError("Bitmap image is not valid") {}

namespace {

using TBytes = std::vector<unsigned char>;

constexpr std::int64_t kFileHeaderSize = 14;

TBytes ReadWholeFile(const std::string& path) {
  TFileStream file(path, TFileMode::OpenRead);
  TBytes data;
  unsigned char buffer[65536];
  while (std::size_t n = file.Read(buffer, sizeof buffer)) data.insert(data.end(), buffer, buffer + n);
  return data;
}

std::int64_t U16(const TBytes& d, std::size_t at) { return d[at] | d[at + 1] << 8; }
std::int64_t U32(const TBytes& d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }
std::int64_t I32(const TBytes& d, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(U32(d, at)));
}

void NeedBytes(const TBytes& data, std::int64_t count) {
  if (static_cast<std::int64_t>(data.size()) < count) throw EReadError();
}

struct TPixelLayout {
  std::int64_t Width, Height, BitCount, Compression, ImageSize;
};

// The two header generations: the 12-byte core header with 16-bit sizes and
// no compression, and the 40-byte header and its longer successors.
TPixelLayout ReadInfoHeader(const TBytes& data) {
  NeedBytes(data, kFileHeaderSize + 4);
  const std::int64_t infoSize = U32(data, 14);
  if (infoSize < 12) throw EInvalidGraphic();
  // Covers the fixed offsets read below: a 40-byte header needs 54 bytes, and the last field ends
  // at 38.
  NeedBytes(data, kFileHeaderSize + infoSize);
  if (infoSize == 12) return {U16(data, 18), U16(data, 20), U16(data, 24), 0, 0};
  if (infoSize < 40) throw EInvalidGraphic();
  return {I32(data, 18), I32(data, 22), U16(data, 28), U32(data, 30), U32(data, 34)};
}

std::int64_t PixelBytes(const TPixelLayout& p) {
  constexpr std::int64_t kRgb = 0, kBitFields = 3;
  // A negative height passes, since it marks rows stored top-down; its magnitude is used below.
  if (p.Width <= 0 || p.Height == 0) throw EInvalidGraphic();
  switch (p.BitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw EInvalidGraphic();
  }
  // Other compressions have no size computable from the dimensions, so the header's own figure is
  // taken.
  if (p.Compression != kRgb && p.Compression != kBitFields) return p.ImageSize;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits give (240 + 31) / 32 * 4 = 32 bytes, not 30.
  const std::int64_t stride = (p.Width * p.BitCount + 31) / 32 * 4;
  return stride * (p.Height < 0 ? -p.Height : p.Height);
}

}  // namespace

std::vector<unsigned char> ReadBitmapFile(const std::string& path) {
  TBytes data = ReadWholeFile(path);
  if (data.empty()) return data;
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') throw EInvalidGraphic();
  NeedBytes(data, kFileHeaderSize);
  const std::int64_t fileSize = U32(data, 2);
  const std::int64_t pixelOffset = U32(data, 10);
  const std::int64_t pixelBytes = PixelBytes(ReadInfoHeader(data));
  // A bitmap shorter than its header promises is a failed read, whatever a
  // decoder would make of the rows that are there.
  NeedBytes(data, fileSize);
  // Checked apart from fileSize, because the two header fields are independent and either may
  // reach further.
  NeedBytes(data, pixelOffset + pixelBytes);
  return data;
}

}  // namespace arv
