#include "run_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "restore/stream.h"

namespace arv::runfile {

namespace {

std::int64_t Int64At(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::int64_t>(v);
}

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

void ReadAt(int fd, void* buffer, std::size_t size, std::int64_t at, const std::string& path) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t got = ::pread(fd, out, size, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(path, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) Fail(path, "the file ended early");
    out += got;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace

TDigest::TDigest() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  XXH3_128bits_reset(state_.get());
}

void TDigest::Update(const void* data, std::size_t size) { XXH3_128bits_update(state_.get(), data, size); }

TDigestBytes TDigest::Final() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_.get()));
  TDigestBytes out;
  std::memcpy(out.data(), canonical.digest, out.size());
  return out;
}

std::array<unsigned char, kOffsetsSize> EncodeOffsets(const TLayout& layout) {
  std::array<unsigned char, kOffsetsSize> out{};
  const std::int64_t values[4] = {layout.folderOffset, layout.folderLength, layout.productOffset, layout.productLength};
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 8; ++i)
      out[v * 8 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(values[v]) >> (8 * i));
  return out;
}

TRunFile ReadRunFile(const std::string& path) {
  TFileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) Fail(path, std::string("cannot open: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) Fail(path, std::string("cannot read: ") + std::strerror(errno));
  TRunFile run;
  run.size = st.st_size;
  unsigned char trailer[kTrailerSize];
  if (run.size < static_cast<std::int64_t>(kTrailerSize)) Fail(path, "not a single-file installer (no trailer)");
  std::int64_t trailerAt = run.size - static_cast<std::int64_t>(kTrailerSize);
  ReadAt(fd.get(), trailer, kTrailerSize, trailerAt, path);
  if (std::memcmp(trailer + kOffsetsSize + kDigestSize, kMagic, sizeof kMagic) != 0)
    Fail(path, "not a single-file installer, or its end is missing or damaged");
  TLayout& l = run.layout;
  l.folderOffset = Int64At(trailer);
  l.folderLength = Int64At(trailer + 8);
  l.productOffset = Int64At(trailer + 16);
  l.productLength = Int64At(trailer + 24);
  std::memcpy(run.stored.data(), trailer + kOffsetsSize, kDigestSize);

  TDigest digest;
  std::vector<unsigned char> buffer(1 << 20);
  std::int64_t covered = trailerAt + static_cast<std::int64_t>(kOffsetsSize);
  for (std::int64_t at = 0; at < covered;) {
    std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(covered - at, static_cast<std::int64_t>(buffer.size())));
    ReadAt(fd.get(), buffer.data(), n, at, path);
    digest.Update(buffer.data(), n);
    at += static_cast<std::int64_t>(n);
  }
  run.computed = digest.Final();
  // Offsets are believed only once the digest vouches for them.
  if (run.Intact() && (l.folderOffset < 0 || l.folderLength < 0 || l.productOffset < 0 || l.productLength < 0 ||
                       l.folderOffset + l.folderLength > trailerAt || l.productOffset + l.productLength > trailerAt))
    Fail(path, "its trailer names sections outside the file");
  return run;
}

}  // namespace arv::runfile
