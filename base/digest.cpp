#include "digest.h"

#ifdef ARV_XXHASH_INLINE
// Compiled in from the header where no library is built (Windows).
#define XXH_INLINE_ALL
#include <xxhash.h>
#else
#include <xxhash.h>
// On x86 the library picks the widest vector unit of the machine it runs on
// (AVX2 hashes about twice as fast as the SSE2 every x86-64 has).
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif
#endif

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "errors.h"
#include "platform.h"

namespace arv {

struct THasher::TState {
  struct TFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  std::unique_ptr<XXH3_state_t, TFree> Xxh{XXH3_createState()};
};

std::string TDigest::Hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : Bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::optional<TDigest> TDigest::FromHex(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  // A table, not comparisons: a manifest holds a digest a file, and random
  // digits and letters make every comparison a guess.
  static constexpr auto kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<std::int8_t>(10 + c);
    return values;
  }();
  TDigest d;
  int bad = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = kValues[static_cast<unsigned char>(text[2 * i])], lo = kValues[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= hi | lo;
    d.Bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  if (bad < 0) return std::nullopt;
  return d;
}

THasher::THasher() : FState(std::make_unique<TState>()) {
  if (!FState->Xxh) throw std::bad_alloc();
  XXH3_128bits_reset(FState->Xxh.get());
}
THasher::~THasher() = default;

void THasher::Reset() { XXH3_128bits_reset(FState->Xxh.get()); }

void THasher::Update(const void* data, std::size_t size) { XXH3_128bits_update(FState->Xxh.get(), data, size); }

TDigest THasher::Digest() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(FState->Xxh.get()));
  TDigest d;
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), d.Bytes.begin());
  return d;
}

TDigest DigestOf(std::string_view data) {
  THasher h;
  h.Update(data.data(), data.size());
  return h.Digest();
}

TFileDigest DigestOfFile(const std::string& path, const std::function<void(std::int64_t)>& onBytes) {
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFile(path, platform::TFileAccess::Read, err);
  if (!file) throw EFOpenError(path, err);
  // One buffer for every file: a restore checks thousands of them, and fresh
  // pages for each would cost more than the hashing.
  thread_local std::vector<unsigned char> buffer(256 * 1024);
  THasher h;
  TFileDigest result;
  for (;;) {
    std::int64_t got = platform::ReadFile(file, buffer.data(), buffer.size(), err);
    if (got < 0) throw EReadError();
    if (got == 0) break;
    h.Update(buffer.data(), static_cast<std::size_t>(got));
    result.Size += got;
    if (onBytes) onBytes(result.Size);
  }
  result.Digest = h.Digest();
  return result;
}

}  // namespace arv
