// The single-file installer's layout.
//
//   the runner program | the installer folder as an archive | the product archive | trailer
//
// The runner is a small static program that unpacks the folder and starts
// setup from it; setup then reads the product archive in place, so a large
// product is never copied out of the file. The trailer closes the file:
//
//   folder offset, folder length, product offset, product length  (64-bit little-endian each)
//   digest                                                         (XXH3-128, canonical, 16 bytes)
//   magic "ARVRUN01"                                               (8 bytes)
//
// The digest covers every byte before it (the runner, both archives and the
// four offsets), so damage anywhere is found, in stored blocks as well as in
// compressed ones, and before anything is unpacked.
#pragma once

#include <xxhash.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace arv::runfile {

inline constexpr char kMagic[8] = {'A', 'R', 'V', 'R', 'U', 'N', '0', '1'};
inline constexpr std::size_t kOffsetsSize = 4 * 8;
inline constexpr std::size_t kDigestSize = 16;
inline constexpr std::size_t kTrailerSize = kOffsetsSize + kDigestSize + sizeof kMagic;

using TDigestBytes = std::array<unsigned char, kDigestSize>;

struct TLayout {
  std::int64_t FolderOffset = 0, FolderLength = 0;
  std::int64_t ProductOffset = 0, ProductLength = 0;
};

// XXH3-128 over bytes fed piece by piece.
class TDigest {
 public:
  TDigest();
  void Update(const void* data, std::size_t size);
  TDigestBytes Final() const;

 private:
  struct TFree {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
  };
  std::unique_ptr<XXH3_state_t, TFree> FState;
};

std::array<unsigned char, kOffsetsSize> EncodeOffsets(const TLayout& layout);

// What the trailer of the file at path says, and whether the file is intact.
struct TRunFile {
  TLayout Layout;
  std::int64_t Size = 0;
  TDigestBytes Stored{}, Computed{};
  bool Intact() const { return Stored == Computed; }
};

// Reads the trailer and digests the file. Throws std::runtime_error naming the
// file when it cannot be read or carries no trailer (not a single-file
// installer, or one cut short), or when the trailer's sections do not fit
// inside the file.
TRunFile ReadRunFile(const std::string& path);

}  // namespace arv::runfile
