// Archives written byte by byte, field by field, as the format lays them out,
// so that a test can build any archive, damaged ones included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arv::test {

using Bytes = std::vector<unsigned char>;

// 2EAE53C0: 14 May 2003, 10:30:00; 2EAF4800: 15 May 2003, 09:00:00.
inline constexpr std::int32_t kStampA = 0x2EAE53C0;
inline constexpr std::int32_t kStampB = 0x2EAF4800;

Bytes Pattern(std::size_t size, unsigned seed = 1);  // text-like, compressible
Bytes Noise(std::size_t size, unsigned seed = 1);    // incompressible

// A complete zlib stream of data.
Bytes Deflate(const Bytes& data, int level = 6);

class TArchiveBytes {
 public:
  TArchiveBytes& Int32(std::int32_t v);
  TArchiveBytes& Raw(const Bytes& b);
  TArchiveBytes& Text(const std::string& s);
  TArchiveBytes& Header(std::int32_t total, const std::string& title = "Demo", std::int32_t second = 0);
  TArchiveBytes& Name(const std::string& name);  // length word and bytes
  TArchiveBytes& Entry(const std::string& name, std::int32_t stamp = kStampA);
  TArchiveBytes& Magic();
  TArchiveBytes& Stored(const Bytes& data);      // negative size word, then data
  TArchiveBytes& Compressed(const Bytes& data, int level = 6);
  TArchiveBytes& CompressedStream(const Bytes& stream);  // positive size word, then the stream as given
  TArchiveBytes& End();                          // int32 0
  // A whole data section holding data in stored blocks of at most 16,384 bytes.
  TArchiveBytes& Section(const Bytes& data);
  TArchiveBytes& Marker(const std::string& number);  // NEXT:DISK + number

  const Bytes& bytes() const { return FBytes; }
  std::size_t size() const { return FBytes.size(); }

 private:
  Bytes FBytes;
};

}  // namespace arv::test
