// TBackupFile: the restore component. It reads an archive, one volume file or
// a chain of them, and writes its files into a directory, raising an event
// before and after each file and after every block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/format.h"
#include "base/stream.h"
#include "restore/placement.h"

namespace arv {

class TArchiveCursor;
class TPlacement;

using TPercentage = std::uint8_t;  // 0..100

enum class TBackupMode : std::uint8_t { bmAll, bmIncremental };
enum class TRestoreMode : std::uint8_t { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

class TObject {
 public:
  virtual ~TObject() = default;
};

// A non-visual component that an owner (a window) keeps. The owner is named
// where the component is made, and nothing asks for it afterwards.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* /*owner*/ = nullptr) {}
};

using TProgressEvent =
    std::function<void(TObject* Sender, std::string Filename, TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TObject* Sender, std::uint16_t DiskID, bool& Continue)>;
using TRestoreFileEvent =
    std::function<void(TObject* Sender, std::string& Filename, std::int32_t FA, bool& DoRestore)>;
using TFileRestoredEvent =
    std::function<void(TObject* Sender, std::string& Filename, std::unique_ptr<TFileStream>& Stream)>;
using TDataWrittenEvent = std::function<void(const unsigned char* data, std::size_t size)>;
using TBackupErrorEvent =
    std::function<void(TObject* Sender, const std::int32_t Error, std::string ErrString)>;

// The text of an error code; empty for an unknown code.
std::string ErrorText(std::int32_t code);

// What mode does with an entry stamped stamp at its target: existing is the
// stamp of the file there, nothing when no file counts as there. The one
// judgement of the restore modes, for a restore and a dry run alike.
enum class TRestoreAction {
  Create,        // nothing stands there: written
  Replace,       // written over the file there
  KeepNewer,     // the file there is as new or newer: kept
  KeepExisting,  // a file stands there and the mode overwrites none: kept
  SkipMissing,   // nothing stands there and the mode restores only existing files: skipped
};
TRestoreAction RestoreAction(TRestoreMode mode, const std::optional<std::int32_t>& existing, std::int32_t stamp);
// Whether the action writes the file.
inline bool Writes(TRestoreAction action) {
  return action == TRestoreAction::Create || action == TRestoreAction::Replace;
}
// Whether mode restores an entry stamped stamp over what stands at its target.
bool RestoreModeAllows(TRestoreMode mode, const std::optional<std::int32_t>& existing, std::int32_t stamp);

class TBackupFile : public TComponent {
 public:
  explicit TBackupFile(TComponent* owner = nullptr);
  ~TBackupFile() override;

  // Restores the archive whose first volume is ArchiveName (or FSourceStream
  // when ArchiveName is ":STREAM") into RestoreDir; an empty RestoreDir sends
  // every file to its stored path. True when every entry up to the end word
  // was handled with no error and nothing stopped the run. A missing first
  // volume returns false with no event; other failures outside a file being
  // written are thrown as EBackupError.
  bool Restore(std::string ArchiveName, std::string RestoreDir);

  // Published properties, in their stored order.
  std::string Version() const { return "5.00"; }
  void SetVersion(const std::string&) {}
  const std::string& BackupTitle() const { return FBackupTitle; }
  void SetBackupTitle(const std::string& value) { FBackupTitle = value; }
  TBackupMode BackupMode() const { return FBackupMode; }
  void SetBackupMode(TBackupMode value);
  TCompressionLevel CompressionLevel() const { return FCompressionLevel; }
  void SetCompressionLevel(TCompressionLevel value) { FCompressionLevel = value; }
  TRestoreMode RestoreMode() const { return FRestoreMode; }
  void SetRestoreMode(TRestoreMode value) { FRestoreMode = value; }
  std::int32_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(std::int32_t value) { FMaxSize = value; }
  bool SetArchiveFlag() const { return FSetArchiveFlag; }
  void SetSetArchiveFlag(bool value) { FSetArchiveFlag = value; }
  TProgressEvent OnProgress;
  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TFileRestoredEvent OnFileRestored;
  TBackupErrorEvent OnError;
  bool RestoreFullPath() const { return FRestoreFullPath; }
  void SetRestoreFullPath(bool value) { FRestoreFullPath = value; }
  bool SaveFileID() const { return FSaveFileID; }
  void SetSaveFileID(bool value) { FSaveFileID = value; }

  // The stream read when ArchiveName is ":STREAM". Not owned.
  void SetSourceStream(TStream* stream) { FSourceStream = stream; }

  // Not published: whether the archive is read and inflated ahead on a
  // second thread while this one writes (the process's default, on unless
  // turned off). Nothing observable changes: handlers run on the caller's
  // thread with the same events, order and values, and fail alike.
  void SetDecodeAhead(bool value) { FDecodeAhead = value; }

  // Not published: told the bytes of every block as soon as they are in the
  // target file, on the caller's thread, so that a layer above can check
  // what was written without reading it back.
  TDataWrittenEvent OnDataWritten;

  // Not published: called with the file's path when its last byte is in,
  // before it takes its name; a failure it throws fails the file (error
  // code 1), which then never stands under its name.
  std::function<void(const std::string& Filename)> OnFileComplete;

  // Not published: where the files go. Without one, each restore places its
  // files itself and puts them on the disk before it reports success; a layer
  // that places more of the tree gives its own and finishes it. Not owned.
  TPlacement* Placement() const { return FPlacement; }
  void SetPlacement(TPlacement* placement) { FPlacement = placement; }

  // Not published: while decoding ahead, a small file is written ahead on the
  // reading thread, and this says what its bits and time will be (by default
  // what a file gets without a layer above). Called on that thread; it must
  // read nothing the caller's thread changes. A wrong guess costs time only.
  TFilesAhead::TPredict PredictFile;

  // Not published: the caller's handlers look at nothing below the restore
  // directory while the restore runs. With rmAll, a complete file may then
  // take its name behind the run, on a thread of the placement's (see
  // TPlacement::SetNamesBehind), while the next file is written; every file
  // has its name when Restore returns, and the same files fail alike.
  bool NamesBehind = false;

  // What the last restore left behind.
  std::int32_t ErrorCode() const { return FErrorCode; }
  const std::string& CurrentFile() const { return FCurrentFile; }
  // The stored name of the entry being restored, as the archive holds it.
  const std::string& CurrentEntryName() const { return FCurrentEntryName; }
  std::int32_t TotalSize() const { return FTotalSize; }
  std::int64_t BytesDone() const { return FBytesDone; }
  // The volume the restore reads, or at a disk request the one it will look for next.
  const std::string& VolumeName() const { return FVolumeName; }
  // The disk number text of the last disk request ("2" for NEXT:DISK002, "" for 000).
  const std::string& DiskText() const { return FDiskText; }
  // The failure behind the error code, naming the file and the reason; empty otherwise.
  const std::string& ErrorDetail() const { return FErrorDetail; }

 private:
  struct TRun;

  // Written: the first data block is in the target already (a file prepared ahead).
  void RestoreData(TArchiveCursor& Source, TStream* Target, bool DoWrite, bool Written = false);
  void ShowError(std::int32_t code);
  // Sets the error code, stops the run and keeps why, naming the current file.
  void Fail(std::int32_t code, const std::string& reason);
  // A file named behind the run could not take its name.
  void FailNaming(const ENamingFailed& failure);
  TPercentage Percent() const;
  void ReadEntries(TRun& run);
  void RestoreEntry(TRun& run, const std::string& name);
  void ContinueVolume(TRun& run, const std::string& name);
  void FinishFile(TRun& run, std::unique_ptr<TFileStream>& target);
  void CommitFile(TRun& run);

  std::string FBackupTitle;
  std::int32_t FMaxSize = 0;
  TBackupMode FBackupMode = TBackupMode::bmAll;
  TRestoreMode FRestoreMode = TRestoreMode::rmAll;
  TCompressionLevel FCompressionLevel = TCompressionLevel::clFastest;
  bool FSetArchiveFlag = false;

  std::int32_t FTotalSize = 0;
  std::int64_t FBytesDone = 0;
  std::string FCurrentFile;
  std::string FCurrentEntryName;
  bool FContinue = false;
  std::int32_t FErrorCode = 0;
  TStream* FSourceStream = nullptr;

  bool FRestoreFullPath = false;
  bool FSaveFileID = false;

  std::string FErrorDetail;
  std::string FVolumeName;
  std::string FDiskText;
  bool FDecodeAhead;
  TPlacement* FPlacement = nullptr;
};

}  // namespace arv
