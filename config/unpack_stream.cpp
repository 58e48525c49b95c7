/*
 * Inflates in 1 KB pieces and checks the running total before each write, so one call never adds
 * more than kMaxConfigText bytes to Target.
 */
#include "config/unpack_stream.h"

namespace arv::setup {

void UnpackStream(TStream& Source, TMemoryStream& Target) {
  TDecompressionStream reader(Source);
  unsigned char buffer[1024];
  Target.Seek(0, TSeekOrigin::End);
  std::size_t total = 0;
  for (;;) {
    std::size_t got = reader.Read(buffer, sizeof buffer);
    if (got == 0) break;
    total += got;
    if (total > kMaxConfigText) throw EConfigTooLarge();
    Target.Write(buffer, got);
  }
}

}  // namespace arv::setup
