#include "archive_check.h"

#include "archive_cursor.h"
#include "base/errors.h"
#include "base/file_services.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text_encoding.h"

namespace arv {

namespace {

// The name as every restore would place it: into an empty directory (its
// stored path), by its file name, or with its stored folders. A name that
// leads out of the restore directory is refused on every system; one that
// Windows cannot restore is only named here, since extract alone refuses it.
void CheckName(const std::string& name, TArchiveInfo& info) {
  TargetPath(name, "", false, TPathStyle::Posix);
  TargetPath(name, "/", false, TPathStyle::Posix);
  TargetPath(name, "/", true, TPathStyle::Posix);
  if (kNativePathStyle != TPathStyle::Windows || name == format::kFileList) return;
  std::string text = Windows1252ToUtf8(name);
  std::string hazard = WindowsNameHazard(text, true);
  if (hazard.empty()) hazard = WindowsNameHazard(Windows1252ToUtf8(FileNamePart(name)), false);
  if (hazard.empty() && name.size() > 3) hazard = WindowsNameHazard(Windows1252ToUtf8(name.substr(3)), false);
  if (!hazard.empty()) info.Warnings.push_back("\"" + text + "\" cannot be restored on Windows: " + hazard);
}

std::string Where(const TEntryInfo& entry, TArchiveCursor& cursor, const TBlock& block) {
  return "\"" + entry.Name + "\" at offset " + std::to_string(block.Offset) + " of " + cursor.VolumeName();
}

// Reads one data section of entry. A file is decoded as a restore writes
// it, and fails where that would fail. The file-ID list is never restored:
// it is read for what it holds, and what a restore would pass over is only a
// warning.
void ReadSection(TArchiveCursor& cursor, TEntryInfo& entry, bool restored, TArchiveInfo& info,
                 const TEntryData& data) {
  cursor.ReadSection(TBlockRead::Decode, [&](const TBlock& block) {
    std::string problem = block.Type == TBlockType::Oversized ? "a block of " + std::to_string(block.Payload) +
                                                                    " bytes, larger than any block may be,"
                          : block.Damaged                      ? "damaged compressed data"
                                                               : "";
    if (!problem.empty()) {
      std::string text = "Invalid archive type: " + problem + " in " + Where(entry, cursor, block);
      if (restored) throw EArchiveError(text);
      info.Warnings.push_back(text);
    } else {
      entry.Size += static_cast<std::int64_t>(block.Size);
      if (data && block.Size) data(entry, block.Data, block.Size);
    }
    return true;
  });
}

}  // namespace

EMissingVolume::EMissingVolume(std::string path, TArchiveInfo partial)
    : EArchiveError("The next volume is missing: " + path), FPath(std::move(path)), FPartial(std::move(partial)) {}

std::int64_t TArchiveInfo::FileBytes() const {
  std::int64_t total = 0;
  for (const auto& e : Entries)
    if (e.Name != format::kFileList) total += e.Size;
  return total;
}

TArchiveInfo CheckEntries(const std::string& path, const TMissingVolume& missing, const TEntryData& data) {
  TArchiveInfo info;
  TArchiveCursor cursor(path);
  cursor.SetDecodeAhead(DecodeAheadByDefault());
  TArchiveHeader header = cursor.ReadHeader(true);
  info.Title = header.Title;
  info.TotalSize = header.TotalSize;
  info.Volumes.push_back(path);
  for (TEntry entry = cursor.NextEntry(); entry.Type != TEntryType::End; entry = cursor.NextEntry()) {
    if (entry.Type == TEntryType::File) {
      CheckName(entry.Name, info);
      TEntryInfo file;
      file.Name = entry.Name;
      file.Index = info.Entries.size();
      file.Stamp = cursor.ReadStamp();
      ReadSection(cursor, file, file.Name != format::kFileList, info, data);
      info.Entries.push_back(file);
      continue;
    }
    std::string gaveUpOn;
    cursor.ContinueIn(entry.Name, [&](const std::string& next, bool present) {
      if (present || (missing && missing(next))) return true;
      gaveUpOn = next;
      return false;
    });
    if (!gaveUpOn.empty()) throw EMissingVolume(gaveUpOn, std::move(info));
    info.Volumes.push_back(cursor.VolumeName());
    // The leading section continues the last file; ahead of every file it continues nothing.
    TEntryInfo none;
    none.Name = "(a section that continues no file)";
    TEntryInfo& cut = info.Entries.empty() ? none : info.Entries.back();
    ++cut.Parts;
    ReadSection(cursor, cut, !info.Entries.empty() && cut.Name != format::kFileList, info, data);
  }
  return info;
}

}  // namespace arv
