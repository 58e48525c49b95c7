/*
 * Builds archive bytes in memory for tests. Two seeded generators supply sample data, the same for
 * a given size and seed on every run, and chained builder calls append fields to one buffer in the
 * order they are made. The composite calls come down to 32-bit words and raw bytes, and nothing
 * checks that the sequence makes a valid archive, so damaged ones are built the same way.
 */
#include "archive_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace arv::test {

Bytes Pattern(std::size_t size, unsigned seed) {
  static const char words[] = "setup archive volume block stream restore file directory progress ";
  Bytes out(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    // Every 61 bytes, the first included, the reading position in words jumps, so the text repeats
    // in short runs but not with one fixed period.
    if (i % 61 == 0) x = x * 1103515245u + 12345u;
    // The "- 1" keeps the literal's closing NUL out of the output.
    out[i] = static_cast<unsigned char>(words[(i + (x >> 16)) % (sizeof words - 1)]);
  }
  return out;
}

Bytes Noise(std::size_t size, unsigned seed) {
  Bytes out(size);
  // Xorshift needs a non-zero state, since zero would yield only zeros. The seed reaches just the
  // low 32 bits, so it cannot cancel the constant.
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<unsigned char>(x);
  }
  return out;
}

Bytes Deflate(const Bytes& data, int level) {
  // compressBound gives the worst case, so the buffer is large enough at any level. compress2 then
  // overwrites size with the real length, to which out is cut.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), data.size(), level) != Z_OK) throw std::runtime_error("compress2");
  out.resize(size);
  return out;
}

TArchiveBytes& TArchiveBytes::Int32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  // Low byte first: 1 becomes 01 00 00 00 and -5 becomes FB FF FF FF.
  for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<unsigned char>(u >> (8 * i)));
  return *this;
}

TArchiveBytes& TArchiveBytes::Raw(const Bytes& b) {
  FBytes.insert(FBytes.end(), b.begin(), b.end());
  return *this;
}

TArchiveBytes& TArchiveBytes::Text(const std::string& s) {
  FBytes.insert(FBytes.end(), s.begin(), s.end());
  return *this;
}

TArchiveBytes& TArchiveBytes::Header(std::int32_t total, const std::string& title, std::int32_t second) {
  // The title is written before total, although total is the first parameter.
  return Name(title).Int32(total).Int32(second);
}

TArchiveBytes& TArchiveBytes::Name(const std::string& name) {
  return Int32(static_cast<std::int32_t>(name.size())).Text(name);
}

TArchiveBytes& TArchiveBytes::Entry(const std::string& name, std::int32_t stamp) { return Name(name).Int32(stamp); }

TArchiveBytes& TArchiveBytes::Magic() { return Raw({'E', 'C', '2', 0}); }

TArchiveBytes& TArchiveBytes::Stored(const Bytes& data) {
  // Five bytes get the size word -5. Empty data gets 0, the same word that End() writes.
  return Int32(-static_cast<std::int32_t>(data.size())).Raw(data);
}

TArchiveBytes& TArchiveBytes::Compressed(const Bytes& data, int level) { return CompressedStream(Deflate(data, level)); }

TArchiveBytes& TArchiveBytes::CompressedStream(const Bytes& stream) {
  return Int32(static_cast<std::int32_t>(stream.size())).Raw(stream);
}

TArchiveBytes& TArchiveBytes::End() { return Int32(0); }

TArchiveBytes& TArchiveBytes::Section(const Bytes& data) {
  Magic();
  // 20,000 bytes become blocks of 16,384 and 3,616. Empty data writes no block, only the magic and
  // the end word.
  for (std::size_t at = 0; at < data.size(); at += 16384) {
    std::size_t n = std::min<std::size_t>(16384, data.size() - at);
    Stored(Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n)));
  }
  return End();
}

TArchiveBytes& TArchiveBytes::Marker(const std::string& number) { return Name("NEXT:DISK" + number); }

}  // namespace arv::test
