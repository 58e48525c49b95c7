#include "manifest.h"

#include "archive_cursor.h"
#include "base/errors.h"
#include "base/file_services.h"
#include "base/format.h"

namespace arv {

namespace {

// A manifest line is some 100 bytes: this is millions of items, and a damaged
// archive cannot make the reader hold more.
constexpr std::size_t kLargestManifest = 256u << 20;

std::string SectionText(TArchiveCursor& cursor) {
  std::string text;
  cursor.BeginSection();
  for (TBlock block = cursor.NextBlock(TBlockRead::Decode); block.Type != TBlockType::End;
       block = cursor.NextBlock(TBlockRead::Decode)) {
    if (block.Type == TBlockType::Oversized || block.Damaged)
      throw EArchiveError("The archive's manifest is damaged: " +
                          std::string(block.Damaged ? "its compressed data fails" : "a block is too large"));
    if (text.size() + block.Size > kLargestManifest)
      throw EArchiveError("The archive's manifest is damaged: it is larger than " +
                          std::to_string(kLargestManifest) + " bytes");
    text.append(reinterpret_cast<const char*>(block.Data), block.Size);
  }
  return text;
}

}  // namespace

std::optional<TArchiveManifest> ReadManifest(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  TArchiveCursor cursor(path);
  TArchiveManifest manifest;
  manifest.TotalSize = cursor.ReadHeader().TotalSize;
  TEntry first = cursor.NextEntry();
  if (first.Type != TEntryType::File || first.Name != format::kFileList) return manifest;
  cursor.ReadStamp();
  manifest.Items = ParseManifest(SectionText(cursor));
  return manifest;
}

}  // namespace arv
