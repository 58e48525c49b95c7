#include "manifest.h"

#include <memory>

#include "archive_cursor.h"
#include "base/errors.h"
#include "base/file_services.h"
#include "base/format.h"

namespace arv {

namespace {

// A file's line is some 100 bytes: this is over half a million files. Held as
// items and checked as a tree, a manifest costs up to ten times its text (a
// folder's line can be 30 bytes), so a damaged or hostile archive can make a
// reader hold some 640 MiB at most, never gigabytes.
constexpr std::size_t kLargestManifest = 64u << 20;

// A file-ID list is ours only when its text opens with our first line. The
// blocks up to that line decide: a list whose first block cannot be read (too
// large, or compressed data that fails) reads as nothing of ours, and is
// passed over as every reader of the format passes over a file-ID list.
// Once the text is known to be ours, damage anywhere in it is refused: a
// manifest that cannot be trusted would misplace the files.
struct TListRead {
  std::optional<TManifest> Items;
  std::string PassedOver;  // why the list is not taken for a manifest; empty when it is one
};

TListRead ReadList(TArchiveCursor& cursor) {
  TListRead read;
  TManifestParser parser;
  std::size_t size = 0;
  cursor.ReadSection(TBlockRead::Decode, [&](const TBlock& block) {
    bool ours = parser.Opening() == TManifestOpening::Ours;
    bool bad = block.Type == TBlockType::Oversized || block.Damaged;
    if (bad && ours)
      throw EArchiveError("The archive's manifest is damaged: " +
                          std::string(block.Damaged ? "its compressed data fails" : "a block is too large"));
    if (bad) {
      read.PassedOver = block.Damaged ? "its compressed data fails before the end of its first line"
                                      : "a block of " + std::to_string(block.Payload) +
                                            " bytes, larger than any block may be, comes before the end of its first line";
      return false;
    }
    if (size + block.Size > kLargestManifest)
      throw EArchiveError("The archive's manifest is damaged: it is larger than " +
                          std::to_string(kLargestManifest) + " bytes");
    size += block.Size;
    parser.Add(std::string_view(reinterpret_cast<const char*>(block.Data), block.Size));
    if (parser.Opening() == TManifestOpening::NotOurs) {
      read.PassedOver = "it is not a manifest of this program's";
      return false;
    }
    return true;
  });
  if (!read.PassedOver.empty()) return read;
  if (parser.Opening() != TManifestOpening::Ours) read.PassedOver = "it is not a manifest of this program's";
  else read.Items = parser.Finish();
  return read;
}

}  // namespace

namespace {

TArchiveManifest ReadManifestAt(TArchiveCursor& cursor) {
  TArchiveManifest manifest;
  manifest.TotalSize = cursor.ReadHeader().TotalSize;
  TEntry first = cursor.NextEntry();
  if (first.Type != TEntryType::File || first.Name != format::kFileList) return manifest;
  cursor.ReadStamp();
  TListRead read = ReadList(cursor);
  if (!read.PassedOver.empty()) {
    manifest.PassedOver = "the archive's file-ID list (" + std::string(format::kFileList) +
                          ") is passed over: " + read.PassedOver;
    return manifest;
  }
  manifest.Items = std::move(read.Items);
  return manifest;
}

}  // namespace

std::optional<TArchiveManifest> ReadManifest(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  TArchiveCursor cursor(path);
  return ReadManifestAt(cursor);
}

std::optional<TArchiveManifest> ReadManifest(TStream& source) {
  TArchiveCursor cursor(source);
  return ReadManifestAt(cursor);
}

TCheckedArchive CheckArchive(const std::string& path, const TMissingVolume& missing) {
  TCheckedArchive checked;
  TManifestParser list;
  std::size_t listSize = 0;
  std::vector<std::unique_ptr<THasher>> hashers;
  checked.Info = CheckEntries(path, missing, [&](const TEntryInfo& entry, const unsigned char* data, std::size_t size) {
    if (entry.Index == 0 && entry.Name == format::kFileList) {
      if (listSize + size > kLargestManifest) throw EArchiveError("The archive's manifest is damaged: it is too large");
      listSize += size;
      list.Add(std::string_view(reinterpret_cast<const char*>(data), size));
      return;
    }
    if (hashers.size() <= entry.Index) hashers.resize(entry.Index + 1);
    if (!hashers[entry.Index]) hashers[entry.Index] = std::make_unique<THasher>();
    hashers[entry.Index]->Update(data, size);
  });
  const auto& entries = checked.Info.Entries;
  if (entries.empty() || entries[0].Name != format::kFileList) return checked;
  checked.Manifest = list.Finish();
  if (!checked.Manifest) return checked;

  std::size_t next = 1;
  for (const auto& item : *checked.Manifest) {
    if (item.Kind != TItemKind::File) continue;
    if (next >= entries.size())
      throw EArchiveError("The archive ends before \"" + std::string(item.Path) + "\", which its manifest lists");
    checked.FileEntries.push_back(next);
    // An empty file gives no data to hash.
    TDigest digest = next < hashers.size() && hashers[next] ? hashers[next]->Digest() : DigestOf("");
    if (entries[next].Size != item.Size || digest != item.Digest) checked.Damaged.emplace_back(item.Path);
    ++next;
  }
  if (next != entries.size())
    throw EArchiveError("The archive holds more files than its manifest lists: \"" + entries[next].Name +
                        "\" is not in it");
  return checked;
}

}  // namespace arv
