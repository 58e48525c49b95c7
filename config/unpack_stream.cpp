#include "config/unpack_stream.h"

#include "config/decompression_stream.h"

namespace arv::setup {

void UnpackStream(TStream& Source, TMemoryStream& Target) {
  TDecompressionStream reader(Source);
  unsigned char buffer[1024];
  Target.Seek(0, TSeekOrigin::End);
  for (;;) {
    std::size_t got = reader.Read(buffer, sizeof buffer);
    if (got == 0) break;
    Target.Write(buffer, got);
  }
}

}  // namespace arv::setup
