#include "block_inflater.h"

#include "archive_format.h"
#include "deflate_header.h"
#include "base/format.h"

#ifdef ARV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace arv {

#ifdef ARV_HAVE_LIBDEFLATE
struct TBlockInflater::TFast {
  struct TFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_decompressor, TFree> Decompressor{libdeflate_alloc_decompressor()};

  // True with the block's output in out when the result is final. libdeflate
  // accepts some streams that zlib refuses, so it is trusted only with a
  // stream whose one block zlib is known to read the same way; it refuses
  // what zlib would stop short on, cut at 16,384 bytes, or fail after output,
  // and those go to zlib. Bytes after the stream's end are ignored by zlib's
  // one call as well, so they do not matter here.
  bool Inflate(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t& produced) {
    if (!Decompressor || !IsStrictSingleBlock(in, size)) return false;
    std::size_t used = 0;
    libdeflate_result r =
        libdeflate_zlib_decompress_ex(Decompressor.get(), in, size, out, format::kMaxBlock, &used, &produced);
    return r == LIBDEFLATE_SUCCESS && used <= size && produced <= format::kMaxBlock;
  }
};
#else
struct TBlockInflater::TFast {};
#endif

TBlockInflater::TBlockInflater() {
#ifdef ARV_HAVE_LIBDEFLATE
  FFast = std::make_unique<TFast>();
#endif
}

TBlockInflater::~TBlockInflater() = default;

bool TBlockInflater::HasFastPath() {
#ifdef ARV_HAVE_LIBDEFLATE
  return true;
#else
  return false;
#endif
}

std::size_t TBlockInflater::Inflate(const unsigned char* in, std::size_t size, unsigned char* out, bool& ok) {
#ifdef ARV_HAVE_LIBDEFLATE
  std::size_t produced = 0;
  if (FFast && FFast->Inflate(in, size, out, produced)) {
    ++FFastBlocks;
    ok = true;
    return produced;
  }
#endif
  return InflateBlock(in, size, out, ok);
}

}  // namespace arv
