// The install record: what an install of a manifest archive placed in a
// target folder, kept outside the product's tree so that the tree can be
// checked against it later (arv verify) and removed item by item (arv
// uninstall). One file per target, in the user's data folder, named after the
// target's absolute path, so that every install into the same folder updates
// the same record.
//
// The text is UTF-8, one line each, fields separated by tabs:
//
//   arv-install-record 1
//   target <tab> PATH           the target folder, absolute
//   made <tab> yes|no           whether the install made the target folder
//   outcome <tab> WORD          incomplete, complete, failed or stopped
//   KIND <tab> MODE <tab> DIGEST <tab> TARGET <tab> PATH
//   ...
//   end
//
// KIND is the manifest's word (file, hard, link, dir), or "made" for a folder
// the install made, which an uninstall removes once it is empty. MODE is the
// permission bits as installed, DIGEST and TARGET as in the manifest ("-"
// where none). PATH and TARGET are escaped as the manifest escapes them.
// "incomplete" is what a run writes before it places anything: a run that is
// killed leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.h"
#include "base/manifest_items.h"
#include "base/platform.h"

namespace arv {

inline constexpr std::string_view kRecordHeader = "arv-install-record 1";

struct TRecordedItem {
  TItemKind Kind = TItemKind::File;
  bool Made = false;       // a folder the install made
  std::uint32_t Mode = 0;  // as installed
  TDigest Digest;          // files and hard links
  std::string LinkTarget;  // links; for a hard link the path of its file
  std::string Path;        // below the target, "/" between components
};

struct TInstallRecord {
  std::string Target;
  bool TargetMade = false;
  std::string Outcome = "incomplete";
  std::vector<TRecordedItem> Items;
};

std::string FormatInstallRecord(const TInstallRecord& record);
// Permission bits as a record writes them: four octal digits.
std::string RecordModeText(std::uint32_t mode);
// Throws EArchiveError naming shownName and the line when text is no record
// of ours or is damaged. With onItem, each item is handed to it as it is read
// and not kept in Items: a record of many items is never held whole.
using TRecordItemEvent = std::function<void(TRecordedItem& item)>;
TInstallRecord ParseInstallRecord(std::string_view text, const std::string& shownName,
                                  const TRecordItemEvent& onItem = {});

// The target folder as a record names it: absolute, with "." and ".."
// resolved by name and no separator at its end. Throws EBackupError naming
// dir when it cannot be made absolute.
std::string RecordTarget(const std::string& dir);

// The folder records are kept in, and reading and writing them there. The
// folders below the user's data folder are made private and never reached
// through a link; a record is read without following a link and replaced in
// one rename, so it is always the whole earlier or the whole new one.
class TRecordStore {
 public:
  // folder: where the records are; empty for the usual place
  // ($ARV_INSTALL_RECORDS when set, else the user's data folder's arv/installs).
  explicit TRecordStore(std::string folder = {});

  // Where the records are, for messages.
  const std::string& Folder() const { return FFolder; }
  // The record file's name for target (as RecordTarget gives it).
  static std::string FileName(const std::string& target);
  std::string PathFor(const std::string& target) const;

  // The record of target; nothing when there is none. Throws EBackupError
  // naming the record when it cannot be read or is damaged.
  std::optional<TInstallRecord> Load(const std::string& target, const TRecordItemEvent& onItem = {}) const;
  // Throws EBackupError naming the record when it cannot be written.
  void Save(const TInstallRecord& record) const;
  // Removes target's record; throws EBackupError naming it when that failed.
  void Remove(const std::string& target) const;
  // The records' folder, made when missing and create is set; an empty
  // handle when it is missing and create is not. Throws EBackupError.
  platform::TFileHandle OpenFolder(bool create) const;

 private:
  std::string FFolder;
  std::vector<std::string> FMade;  // the components below FBase made when missing
  std::string FBase;
};

// Writes target's record a line at a time, a piece at a time to its file: a
// product of many items never has its whole record in memory. The record
// takes its name at Commit; a writer that ends without it leaves the
// earlier record as it was.
class TRecordWriter {
 public:
  // Throws EBackupError naming the record when it cannot be made.
  TRecordWriter(const TRecordStore& store, const std::string& target, bool targetMade, const std::string& outcome);
  ~TRecordWriter();
  TRecordWriter(const TRecordWriter&) = delete;
  TRecordWriter& operator=(const TRecordWriter&) = delete;

  void Add(TItemKind kind, bool made, std::uint32_t mode, const TDigest& digest, std::string_view linkTarget,
           std::string_view path);
  // Throws EBackupError naming the record when any of it could not be written.
  void Commit();

 private:
  void Flush();
  static constexpr std::size_t kFlushAt = 64 * 1024;

  platform::TFileHandle FFolder;
  std::string FName, FShown, FTemp;
  platform::TFileHandle FFile;
  std::string FBuffer;
  platform::TErrorCode FError = 0;
  bool FCommitted = false;
};

}  // namespace arv
