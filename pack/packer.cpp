#include "pack/packer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>

#include "pack/file_collector.h"
#include "pack/pack_error.h"

namespace arv::pack {

namespace {

// The earliest stamp the format can hold: 1 January 1980, 00:00:00.
constexpr std::int32_t kEarliestStamp = 0x00210000;

std::int64_t FileBytes(const std::vector<TPackItem>& items) {
  std::int64_t total = 0;
  for (const auto& item : items)
    if (item.Kind == TItemKind::File) total += item.Size;
  return total;
}

// The newest stamp of the items rather than the clock: packing the same tree
// twice gives the same archive.
std::int32_t NewestStamp(const std::vector<TPackItem>& items) {
  std::uint32_t stamp = kEarliestStamp;
  for (const auto& item : items) stamp = std::max(stamp, static_cast<std::uint32_t>(item.Stamp));
  return static_cast<std::int32_t>(stamp);
}

}  // namespace

std::vector<TManifestItem> ManifestItems(const std::vector<TPackItem>& items,
                                         const std::function<void(std::int64_t)>& onBytes) {
  std::vector<TManifestItem> manifest;
  std::map<std::string_view, std::size_t> files;  // by path, for the hard links that name them
  std::int64_t done = 0;
  for (const auto& item : items) {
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
      files.emplace(item.RelativePath, manifest.size());
    } else if (item.Kind == TItemKind::HardLink) {
      auto file = files.find(item.LinkTarget);
      if (file == files.end())
        throw EPackError("\"" + item.SourcePath + "\" is a hard link of \"" + item.LinkTarget + "\", which is not packed before it");
      m.Size = manifest[file->second].Size;
      m.Digest = manifest[file->second].Digest;
    }
    manifest.push_back(std::move(m));
  }
  return manifest;
}

std::vector<std::string> Pack(const std::string& firstVolumePath, const std::vector<TPackItem>& items,
                              const TPackOptions& options, const TPackProgress& progress) {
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
  std::vector<TManifestItem> manifest;
  std::int64_t hashed = 0;
  if (options.SaveFileID) {
    manifest = ManifestItems(items, report);
    for (const auto& m : manifest) hashed += m.Size;
    writer.AddFileList(FormatManifest(manifest), NewestStamp(items));
  }
  writer.OnBytes = [&](std::int64_t done) { report(hashed + done); };
  writer.AddFiles(items, [&](std::size_t i, const TDigest& digest) {
    if (options.SaveFileID && digest != manifest[i].Digest)
      throw EPackError("\"" + items[i].SourcePath + "\" changed while it was being packed; pack it again");
  });
  return writer.Finish();
}

}  // namespace arv::pack
