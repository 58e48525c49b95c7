#include "backup.h"

#include <algorithm>
#include <climits>

#include "archive_cursor.h"
#include "base/file_services.h"
#include "base/format.h"
#include "base/paths.h"
#include "host.h"
#include "placement.h"

namespace arv {

// What one run of Restore carries from entry to entry.
struct TBackupFile::TRun {
  TRun(TArchiveCursor& c, std::string dir, TPlacement& p) : Cursor(c), RestoreDir(std::move(dir)), Placement(p) {}
  // However the run ends, a file not yet complete never takes its name.
  ~TRun() {
    if (Pending) Placement.AbortFile(*Pending, std::move(PendingHandle));
  }
  TArchiveCursor& Cursor;
  std::string RestoreDir;
  TPlacement& Placement;
  TFilesAhead* Ahead = nullptr;  // while files are prepared on the reading thread
  // The last file entry's restore decision and stamp: a continuation marker
  // carries on with that file.
  bool Decision = true;
  bool SeenFileEntry = false;
  std::int32_t Stamp = 0;
  // The file being written, under its temporary name until the next entry
  // shows that no continuation follows: it keeps that name across a disk prompt.
  std::optional<TPlacedFile> Pending;
  platform::TFileHandle PendingHandle;
};

namespace {

std::string WithoutLeadingZeros(const std::string& digits) {
  auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// The disk number text as the 16-bit DiskID; a decimal integer or a failure.
std::uint16_t DiskID(const std::string& text) {
  std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  bool valid = i < text.size() && text.size() - i <= 10;
  long long value = 0;
  for (std::size_t k = i; valid && k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') valid = false;
    else value = value * 10 + (text[k] - '0');
  }
  if (text[0] == '-') value = -value;
  if (!valid || value > INT_MAX || value < INT_MIN)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

TRestoreAction RestoreAction(TRestoreMode mode, const std::optional<std::int32_t>& existing, std::int32_t stamp) {
  using enum TRestoreAction;
  switch (mode) {
    case TRestoreMode::rmAll:
      return existing ? Replace : Create;
    case TRestoreMode::rmNoOverwrite:
      return existing ? KeepExisting : Create;
    case TRestoreMode::rmNewer:
      return !existing ? Create : *existing < stamp ? Replace : KeepNewer;
    case TRestoreMode::rmExisting:
      return existing ? Replace : SkipMissing;
    case TRestoreMode::rmExistingNewer:
      return !existing ? SkipMissing : *existing < stamp ? Replace : KeepNewer;
  }
  return KeepExisting;
}

bool RestoreModeAllows(TRestoreMode mode, const std::optional<std::int32_t>& existing, std::int32_t stamp) {
  return Writes(RestoreAction(mode, existing, stamp));
}

std::string ErrorText(std::int32_t code) {
  switch (code) {
    case 1: return "Cannot read file";
    case 2: return "Overwriting file failed";
    case 3: return "Cannot read archive";
    case 4: return "Cannot write to archive";
    case 5: return "Invalid archive type";
    case 6: return "Compression error";
    case 7: return "Cannot create temporary file to save the file IDs";
    default: return {};
  }
}

TBackupFile::TBackupFile(TComponent* owner) : TComponent(owner), FDecodeAhead(DecodeAheadByDefault()) {}
TBackupFile::~TBackupFile() = default;

void TBackupFile::SetBackupMode(TBackupMode value) {
  if (value == FBackupMode) return;
  if (value == TBackupMode::bmIncremental) FSetArchiveFlag = true;
  FBackupMode = value;
}

bool TBackupFile::Restore(std::string ArchiveName, std::string RestoreDir) {
  RestoreDir = RestoreDirectory(RestoreDir);
  bool isStream = ArchiveName == ":STREAM";
  FVolumeName = ArchiveName;
  FErrorCode = 0;
  FContinue = true;
  FErrorDetail.clear();

  std::unique_ptr<TArchiveCursor> cursor;
  if (isStream) {
    if (!FSourceStream) throw EArchiveError("Cannot read archive");
    cursor = std::make_unique<TArchiveCursor>(*FSourceStream);
  } else {
    if (!FileExists(ArchiveName)) return false;
    cursor = std::make_unique<TArchiveCursor>(ArchiveName);
  }
  cursor->SetDecodeAhead(FDecodeAhead);
  // Owned by the cursor's prepare, so that it outlives the thread that calls it.
  TFilesAhead* ahead = nullptr;
  if (FDecodeAhead) {
    auto files = std::make_shared<TFilesAhead>(PredictFile);
    ahead = files.get();
    cursor->SetPrepare([files](const std::string& name, std::uint64_t file, std::int32_t stamp) {
      return std::unique_ptr<TPrepared>(files->Plan(name, file, stamp));
    });
  }
  FTotalSize = cursor->ReadHeader().TotalSize;
  FBytesDone = 0;

  std::unique_ptr<TPlacement> own;
  TPlacement* placement = FPlacement;
  if (!placement) placement = (own = std::make_unique<TPlacement>(RestoreDir)).get();
  {
    TRun run(*cursor, std::move(RestoreDir), *placement);
    run.Ahead = ahead;
    if (ahead) ahead->Start(placement->RootIfThere());
    // Nothing between the files asks what stands at a target.
    placement->SetNamesBehind(NamesBehind && FRestoreMode == TRestoreMode::rmAll);
    ReadEntries(run);
    try {
      placement->SetNamesBehind(false);
    } catch (const ENamingFailed& e) {
      FailNaming(e);
    }
  }
  cursor.reset();

  bool result = FErrorCode == 0 && FContinue;
  // A placement of the component's own ends with the run: what was written
  // is on the disk before the run says it is complete.
  if (own) {
    std::string failure = own->Finish(result, [] { Host().ProcessMessages(); });
    if (result && !failure.empty()) {
      Fail(1, failure);
      result = false;
    }
  }
  if (OnProgress) OnProgress(this, std::string(), 100, FContinue);
  if (FErrorCode != 0) ShowError(FErrorCode);
  return result;
}

void TBackupFile::ReadEntries(TRun& run) {
  while (FContinue) {
    const TEntry& entry = run.Cursor.NextEntry();
    if (entry.Type == TEntryType::Marker) {
      ContinueVolume(run, entry.Name);
      continue;
    }
    // No continuation follows: the file before this entry is complete.
    CommitFile(run);
    if (entry.Type == TEntryType::End || !FContinue) break;
    RestoreEntry(run, entry.Name);
  }
}

void TBackupFile::CommitFile(TRun& run) {
  if (!run.Pending) return;
  try {
    if (OnFileComplete) OnFileComplete(FCurrentFile);
    run.Placement.CommitFile(*run.Pending, std::move(run.PendingHandle));
  } catch (const ENamingFailed& e) {
    // An earlier file, named behind the run: the run fails there, as it would have.
    run.Placement.AbortFile(*run.Pending, std::move(run.PendingHandle));
    FailNaming(e);
  } catch (const std::exception& e) {
    run.Placement.AbortFile(*run.Pending, std::move(run.PendingHandle));
    Fail(1, e.what());
  }
  run.Pending.reset();
}

void TBackupFile::RestoreEntry(TRun& run, const std::string& name) {
  run.Stamp = run.Cursor.ReadStamp();
  run.SeenFileEntry = true;
  FCurrentEntryName = name;
  FCurrentFile = TargetPath(name, run.RestoreDir, FRestoreFullPath);

  // Restoring every file asks nothing of the file found at the target.
  bool decision = FRestoreMode == TRestoreMode::rmAll || RestoreModeAllows(FRestoreMode, FileAge(FCurrentFile), run.Stamp);
  if (name == format::kFileList)
    decision = false;
  else if (OnRestoreFile)
    OnRestoreFile(this, FCurrentFile, run.Stamp, decision);

  if (decision && DirectoryPart(FCurrentFile).empty()) throw EArchiveError("Unable to create directory");
  run.Decision = decision;

  if (!decision) {
    RestoreData(run.Cursor, nullptr, false);
    return;
  }
  std::unique_ptr<TFileStream> target;
  try {
    // A directory that cannot be made fails the file like the file itself:
    // skipping it in silence would let a run that wrote nothing end in success.
    TPlacedFile placed;
    std::unique_ptr<TPrepared> prepared = run.Ahead ? run.Cursor.TakePrepared() : nullptr;
    platform::TFileHandle file =
        run.Placement.CreateFile(FCurrentFile, placed, dynamic_cast<TPreparedFile*>(prepared.get()));
    // Files are prepared in the restore directory once this run has it open.
    if (run.Ahead && !run.Ahead->Started()) run.Ahead->Start(run.Placement.RootIfThere());
    bool written = placed.Written;
    run.Pending = std::move(placed);
    target = std::make_unique<TFileStream>(FCurrentFile, std::move(file));
    RestoreData(run.Cursor, target.get(), true, written);
  } catch (const ENamingFailed& e) {
    FailNaming(e);
  } catch (const std::exception& e) {
    Fail(1, e.what());
  }
  if (target) FinishFile(run, target);
}

void TBackupFile::ContinueVolume(TRun& run, const std::string& name) {
  std::string diskText = WithoutLeadingZeros(MarkerVolumeNumber(name));
  // The user is asked for every further volume, also one that is there already.
  bool opened = run.Cursor.ContinueIn(name, [&](const std::string& next, bool) {
    FVolumeName = next;
    FDiskText = diskText;
    if (OnNeedDisk) {
      std::uint16_t id = DiskID(diskText);
      OnNeedDisk(this, id, FContinue);
    } else {
      std::string text = "Please insert disk " + diskText + " and click OK to continue.";
      FContinue = Host().MessageDialog(text, "Information", TMsgIcon::Information, TMsgButtons::OkCancel) ==
                  TMsgResult::Ok;
    }
    return FContinue;
  });
  if (!opened) return;  // cancelled: the entry loop ends with no error code

  // A marker ahead of every file entry has no file to continue; whatever an
  // earlier restore left in FCurrentFile is not ours to append to.
  bool append = run.Decision && run.SeenFileEntry && run.Pending;
  std::unique_ptr<TFileStream> target;
  if (append) {
    target = std::make_unique<TFileStream>(FCurrentFile, std::move(run.PendingHandle));
    target->Seek(0, TSeekOrigin::End);
    run.Pending->TimeAgainAtEnd();
  }
  try {
    RestoreData(run.Cursor, target.get(), append);
  } catch (const EWriteError& e) {
    // Bytes that did not reach the disk are never passed over in silence,
    Fail(1, e.what());
  } catch (const EOversizedBlock& e) {
    // and a block no reader can hold fails the cut file as it would its first part.
    Fail(1, e.what());
  } catch (...) {
    if (target) FinishFile(run, target);
    throw;
  }
  if (target) FinishFile(run, target);
}

void TBackupFile::FinishFile(TRun& run, std::unique_ptr<TFileStream>& target) {
  if (OnFileRestored) {
    const TFileStream* before = target.get();
    std::int64_t at = target ? target->Position() : 0;
    OnFileRestored(this, FCurrentFile, target);
    // A handler that wrote to the file or swapped it: a time given ahead is given again.
    if (run.Pending && (target.get() != before || (target && target->Position() != at))) run.Pending->TimeAgainAtEnd();
  }
  if (target) {
    // A file that gets its exact time when it takes its name needs no stamp
    // first, nor one that was given its stamp ahead.
    if (!run.Pending || (!run.Pending->Time && run.Pending->Stamped != run.Stamp))
      FileSetDate(target->Handle(), run.Stamp);  // a stamp that cannot be set is no failure
    run.PendingHandle = target->TakeHandle();
    target.reset();
  }
}

void TBackupFile::Fail(std::int32_t code, const std::string& reason) {
  FErrorCode = code;
  FContinue = false;
  FErrorDetail = FCurrentFile + ": " + reason;
}

void TBackupFile::FailNaming(const ENamingFailed& failure) {
  FCurrentFile = failure.Target;
  Fail(1, failure.what());
}

void TBackupFile::ShowError(std::int32_t code) {
  std::string text = ErrorText(code);
  if (OnError)
    OnError(this, code, text);
  else
    // The box says which file and why under the code's own text, so that the
    // user can act on it (free space, permissions, a damaged download).
    Host().MessageDialog(FErrorDetail.empty() ? text : text + "\n\n" + FErrorDetail, "Error", TMsgIcon::Error,
                         TMsgButtons::Ok);
}

}  // namespace arv
