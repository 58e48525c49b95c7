/*
 * Turns a file's closing trailer into a checked layout, and encodes the offset words such a
 * trailer begins with. ReadRunFile finds the trailer by counting back from the end of the file,
 * decodes it, then streams the covered bytes through TDigest from the start. A digest mismatch is
 * not an error here: the result comes back with both digests, and its layout must not be used
 * unless Intact() holds. Read failures and a wrong magic throw, with the path at the front of the
 * message.
 */
#include "run_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/platform.h"

namespace arv::runfile {

namespace {

// Starts at the highest byte, so each shift makes room for the next lower one: bytes 2C 01 and six
// zeros give 1, then 1 << 8 | 0x2C = 300. The work is done unsigned because a set top bit would
// overflow a signed shift.
std::int64_t Int64At(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::int64_t>(v);
}

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

void ReadAt(const platform::TFileHandle& file, void* buffer, std::size_t size, std::int64_t at,
            const std::string& path) {
  platform::TErrorCode err = 0;
  if (platform::SeekFile(file, at, platform::TSeekFrom::Beginning, err) < 0)
    Fail(path, "cannot read: " + platform::ErrorMessage(err));
  auto* out = static_cast<unsigned char*>(buffer);
  // One read may return fewer bytes than asked for, so it goes on until the buffer is full.
  while (size > 0) {
    std::int64_t got = platform::ReadFile(file, out, size, err);
    if (got < 0) Fail(path, "cannot read: " + platform::ErrorMessage(err));
    if (got == 0) Fail(path, "the file ended early");
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

// Whether offset and length name a stretch of [0, end); compared by
// difference, since the trailer's words may be anything and their sum may not fit.
bool Inside(std::int64_t offset, std::int64_t length, std::int64_t end) {
  return offset >= 0 && length >= 0 && offset <= end && length <= end - offset;
}

}  // namespace

TDigest::TDigest() : FState(XXH3_createState()) {
  if (!FState) throw std::bad_alloc();
  XXH3_128bits_reset(FState.get());
}

void TDigest::Update(const void* data, std::size_t size) { XXH3_128bits_update(FState.get(), data, size); }

// The canonical form has a fixed byte order, so the result compares equal to stored bytes on any
// machine. The state is left as it was.
TDigestBytes TDigest::Final() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(FState.get()));
  TDigestBytes out;
  std::memcpy(out.data(), canonical.digest, out.size());
  return out;
}

// The inverse of Int64At, word by word: 300 is stored as 2C 01 and six zeros.
std::array<unsigned char, kOffsetsSize> EncodeOffsets(const TLayout& layout) {
  std::array<unsigned char, kOffsetsSize> out{};
  const std::int64_t values[4] = {layout.FolderOffset, layout.FolderLength, layout.ProductOffset, layout.ProductLength};
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 8; ++i)
      out[v * 8 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(values[v]) >> (8 * i));
  return out;
}

TRunFile ReadRunFile(const std::string& path) {
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFile(path, platform::TFileAccess::Read, err);
  if (!file) Fail(path, "cannot open: " + platform::ErrorMessage(err));
  std::int64_t size = platform::SeekFile(file, 0, platform::TSeekFrom::End, err);
  if (size < 0) Fail(path, "cannot read: " + platform::ErrorMessage(err));
  TRunFile run;
  run.Size = size;
  unsigned char trailer[kTrailerSize];
  // Must come before the subtraction below, which would otherwise give a negative position.
  if (run.Size < static_cast<std::int64_t>(kTrailerSize)) Fail(path, "not a single-file installer (no trailer)");
  std::int64_t trailerAt = run.Size - static_cast<std::int64_t>(kTrailerSize);
  ReadAt(file, trailer, kTrailerSize, trailerAt, path);
  if (std::memcmp(trailer + kOffsetsSize + kDigestSize, kMagic, sizeof kMagic) != 0)
    Fail(path, "not a single-file installer, or its end is missing or damaged");
  TLayout& l = run.Layout;
  l.FolderOffset = Int64At(trailer);
  l.FolderLength = Int64At(trailer + 8);
  l.ProductOffset = Int64At(trailer + 16);
  l.ProductLength = Int64At(trailer + 24);
  std::memcpy(run.Stored.data(), trailer + kOffsetsSize, kDigestSize);

  TDigest digest;
  std::vector<unsigned char> buffer(1 << 20);
  // In a 1000-byte file the 56-byte trailer starts at 944 and the digest covers 976 bytes, while
  // sections must end by 944.
  std::int64_t covered = trailerAt + static_cast<std::int64_t>(kOffsetsSize);
  for (std::int64_t at = 0; at < covered;) {
    std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(covered - at, static_cast<std::int64_t>(buffer.size())));
    ReadAt(file, buffer.data(), n, at, path);
    digest.Update(buffer.data(), n);
    at += static_cast<std::int64_t>(n);
  }
  run.Computed = digest.Final();
  // Offsets are believed only once the digest vouches for them.
  if (run.Intact() && !(Inside(l.FolderOffset, l.FolderLength, trailerAt) &&
                        Inside(l.ProductOffset, l.ProductLength, trailerAt)))
    Fail(path, "its trailer names sections outside the file");
  return run;
}

}  // namespace arv::runfile
