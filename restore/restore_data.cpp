// The data-section decoder: one section, block by block, into a target file
// or passed over.
#include <string>
#include <utility>

#include "archive_cursor.h"
#include "backup.h"
#include "host.h"

namespace arv {

void TBackupFile::RestoreData(TArchiveCursor& Source, TStream* Target, bool DoWrite, bool Written) {
  Source.ReadSection(
      DoWrite ? TBlockRead::Decode : TBlockRead::PassOver,
      [&](const TBlock& block) {
        if (block.Type == TBlockType::Oversized) throw EOversizedBlock(block.Payload);
        if (block.Damaged)
          Fail(6, "damaged compressed data in the block at offset " + std::to_string(block.Offset) + " of " +
                      Source.VolumeName());
        if (block.Type == TBlockType::Data) {
          if (!std::exchange(Written, false)) Target->Write(block.Data, block.Size);
          if (OnDataWritten) OnDataWritten(block.Data, block.Size);
        }
        Host().ProcessMessages();
        if (Target) {
          FBytesDone += static_cast<std::int64_t>(block.Size);
          if (OnProgress) OnProgress(this, FCurrentFile, Percent(), FContinue);
        }
        return FContinue;
      },
      FContinue);
}

TPercentage TBackupFile::Percent() const {
  // A total of zero or less, or more bytes than the total, would divide by
  // zero or leave 0..100; both read as complete.
  if (FTotalSize <= 0 || FBytesDone >= FTotalSize) return 100;
  return static_cast<TPercentage>(FBytesDone * 100 / FTotalSize);
}

}  // namespace arv
