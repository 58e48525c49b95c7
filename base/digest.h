// Content digests: XXH3 with 128 bits (xxHash). Made to catch damage, not
// tampering: fast enough that checking every restored file costs little.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace arv {

struct TDigest {
  std::array<unsigned char, 16> Bytes{};  // the canonical (big-endian) form
  // 32 lower-case hexadecimal digits.
  std::string Hex() const;
  // Nothing unless text is exactly 32 hexadecimal digits.
  static std::optional<TDigest> FromHex(std::string_view text);
  bool operator==(const TDigest&) const = default;
};

// Digests data given piece by piece.
class THasher {
 public:
  THasher();
  ~THasher();
  THasher(const THasher&) = delete;
  THasher& operator=(const THasher&) = delete;
  void Update(const void* data, std::size_t size);
  TDigest Digest() const;
  // Starts again, as if new.
  void Reset();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

TDigest DigestOf(std::string_view data);

// The digest of the file at path and its length, read from its start to its
// end; onBytes, when given, is told the bytes read so far. Throws EFOpenError
// or EReadError.
struct TFileDigest {
  TDigest Digest;
  std::int64_t Size = 0;
};
TFileDigest DigestOfFile(const std::string& path, const std::function<void(std::int64_t)>& onBytes = {});

}  // namespace arv
