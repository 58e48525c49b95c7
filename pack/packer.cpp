/*
 * Packs a list of collected items in one or two passes over the files. When a manifest is wanted,
 * a first pass reads the files for their digests and builds the manifest text, which goes to the
 * archive writer ahead of the contents. The writer then reads the files again, and the digests it
 * reports are held against the first ones. Progress runs as one count across both passes.
 */
#include "pack/packer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <string_view>

#include "pack/file_collector.h"
#include "pack/pack_error.h"

namespace arv::pack {

namespace {

// The earliest stamp the format can hold: 1 January 1980, 00:00:00.
constexpr std::int32_t kEarliestStamp = 0x00210000;

// Sizes are those taken at collection. A hard link adds nothing, as its bytes are packed once:
// files of 10 and 20 bytes and a link to one of them make 30.
std::int64_t FileBytes(const std::vector<TPackItem>& items) {
  std::int64_t total = 0;
  for (const auto& item : items)
    if (item.Kind == TItemKind::File) total += item.Size;
  return total;
}

// The newest stamp of the items rather than the clock: packing the same tree
// twice gives the same archive.
std::int32_t NewestStamp(const std::vector<TPackItem>& items) {
  // Compared unsigned because stamps from 2044 on have the top bit set and, as signed numbers,
  // would be negative and lose. An empty list gives kEarliestStamp.
  std::uint32_t stamp = kEarliestStamp;
  for (const auto& item : items) stamp = std::max(stamp, static_cast<std::uint32_t>(item.Stamp));
  return static_cast<std::int32_t>(stamp);
}

// About what the manifest's text of items takes: a line's fixed fields
// (kind, mode, stamp, size, digest, time) and its names, escaped or not.
std::size_t ManifestTextSize(const std::vector<TPackItem>& items) {
  constexpr std::size_t kFixedFields = 112;
  std::size_t size = 64;
  for (const auto& item : items) size += kFixedFields + item.RelativePath.size() + item.LinkTarget.size();
  return size;
}

}  // namespace

// The item handed to each is a local of the loop, so a receiver that wants it later must copy it.
void ReadManifestItems(const std::vector<TPackItem>& items, const std::function<void(std::int64_t)>& onBytes,
                       const std::function<void(std::size_t index, const TManifestItem& item)>& each) {
  // Only a file with further names is looked up again, by its hard links.
  std::unordered_map<std::string_view, std::pair<std::int64_t, TDigest>> linked;
  std::int64_t done = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TPackItem& item = items[i];
    TManifestItem m;
    m.Kind = item.Kind;
    m.Mode = item.Mode;
    m.Stamp = item.Stamp;
    m.Time = item.Time;
    m.LinkTarget = item.LinkTarget;
    m.Path = item.RelativePath;
    if (item.Kind == TItemKind::File) {
      TFileDigest file = DigestOfFile(item.SourcePath, [&](std::int64_t read) {
        if (onBytes) onBytes(done + read);
      });
      done += file.Size;
      m.Size = file.Size;
      m.Digest = file.Digest;
      if (item.Shared) linked.emplace(item.RelativePath, std::make_pair(m.Size, m.Digest));
    } else if (item.Kind == TItemKind::HardLink) {
      // Works only when the file stands before its links in items; a reordered or cut list ends in
      // the error below.
      auto file = linked.find(item.LinkTarget);
      if (file == linked.end())
        throw EPackError("\"" + item.SourcePath + "\" is a hard link of \"" + item.LinkTarget + "\", which is not packed before it");
      m.Size = file->second.first;
      m.Digest = file->second.second;
    }
    each(i, m);
  }
}

std::vector<TManifestItem> ManifestItems(const std::vector<TPackItem>& items,
                                         const std::function<void(std::int64_t)>& onBytes) {
  std::vector<TManifestItem> manifest;
  manifest.reserve(items.size());
  ReadManifestItems(items, onBytes, [&](std::size_t, const TManifestItem& m) { manifest.push_back(m); });
  return manifest;
}

std::vector<std::string> Pack(const std::string& firstVolumePath, const std::vector<TPackItem>& items,
                              const TPackOptions& options, const TPackProgress& progress) {
  // Has to come before the bytes are added up: links turned into files now count, so a 10-byte
  // file with one link makes 20. The second call finds no link left and goes on.
  if (!options.SaveFileID && std::any_of(items.begin(), items.end(), [](const TPackItem& item) {
        return item.Kind == TItemKind::HardLink;
      }))
    return Pack(firstVolumePath, WithoutHardLinks(items), options, progress);
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  const std::int64_t bytes = FileBytes(items);
  if (bytes > kLimit)
    throw EPackError("The files add up to " + std::to_string(bytes) + " bytes, more than " + std::to_string(kLimit) +
                     " bytes, the largest total size an archive header can hold; pack the product in parts");
  const std::int64_t work = options.SaveFileID ? 2 * bytes : bytes;
  auto report = [&](std::int64_t done) {
    if (progress) progress(done, work);
  };

  TArchiveWriter writer(firstVolumePath, options);
  // Of the manifest only the text and each file's digest are kept while the files are packed.
  std::vector<TDigest> digests;
  std::int64_t hashed = 0;
  if (options.SaveFileID) {
    digests.resize(items.size());
    TManifestText text(kManifestVersion, ManifestTextSize(items));
    ReadManifestItems(items, report, [&](std::size_t i, const TManifestItem& m) {
      // A hard link carries its file's size here, so counting it would start the second pass too
      // far ahead.
      if (m.Kind == TItemKind::File) hashed += m.Size;
      digests[i] = m.Digest;
      text.Add(m);
    });
    writer.AddFileList(text.Finish(), NewestStamp(items));
  }
  // With 30 bytes digested in the first pass, the writer's first 5 are reported as 35 of 60.
  writer.OnBytes = [&](std::int64_t done) { report(hashed + done); };
  writer.AddFiles(items, [&](std::size_t i, const TDigest& digest) {
    // The manifest already handed over holds the first digest, so a different one means it no
    // longer describes the contents. Throwing leaves before Finish.
    if (options.SaveFileID && digest != digests[i])
      throw EPackError("\"" + items[i].SourcePath + "\" changed while it was being packed; pack it again");
  });
  return writer.Finish();
}

}  // namespace arv::pack
