// The data-section decoder: one section, block by block, into a target file
// or passed over.
#include <string>

#include "backup.h"
#include "block_buffers.h"
#include "block_decoder.h"
#include "base/format.h"
#include "host.h"

namespace arv {

void TBackupFile::RestoreData(TStream& Source, TStream* Target, bool DoWrite) {
  CheckMagic(Source);
  if (!FBuffers) FBuffers = std::make_unique<TBlockBuffers>();
  std::int32_t blockSize = -1;  // anything but the end word
  while (blockSize != 0 && FContinue) {
    blockSize = Source.ReadInt32();
    std::int64_t n = 0;
    if (blockSize != 0) {
      std::int64_t size = blockSize < 0 ? -static_cast<std::int64_t>(blockSize) : blockSize;
      if (DoWrite) {
        // An oversized block breaks the format; reading it would overrun the buffers.
        if (size > static_cast<std::int64_t>(format::kMaxBlock))
          throw EArchiveError("Invalid archive type: a block of " + std::to_string(size) +
                              " bytes is larger than " + std::to_string(format::kMaxBlock));
        Source.ReadBuffer(FBuffers->input, static_cast<std::size_t>(size));
        if (blockSize > 0) {
          bool ok = true;
          n = static_cast<std::int64_t>(
              FBuffers->inflater.Inflate(FBuffers->input, static_cast<std::size_t>(size), FBuffers->output, ok));
          if (!ok) {
            FErrorCode = 6;
            FContinue = false;
          }
          Target->Write(FBuffers->output, static_cast<std::size_t>(n));
        } else {
          Target->Write(FBuffers->input, static_cast<std::size_t>(size));
          n = size;
        }
      } else {
        Source.Seek(size, TSeekOrigin::Current);
      }
    }
    Host().ProcessMessages();
    if (Target) {
      FBytesDone += n;
      if (OnProgress) OnProgress(this, FCurrentFile, Percent(), FContinue);
    }
  }
}

TPercentage TBackupFile::Percent() const {
  // A total of zero or less, or more bytes than the total, would divide by
  // zero or leave 0..100; both read as complete.
  if (FTotalSize <= 0 || FBytesDone >= FTotalSize) return 100;
  return static_cast<TPercentage>(FBytesDone * 100 / FTotalSize);
}

}  // namespace arv
