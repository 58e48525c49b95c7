#include "pack/packer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <string_view>

#include "pack/file_collector.h"
#include "pack/pack_error.h"

namespace arv::pack {

namespace {

// The earliest stamp the format can hold: 1 January 1980, 00:00:00.
constexpr std::int32_t kEarliestStamp = 0x00210000;

// What a look over every item finds before anything is read.
struct TSurvey {
  std::int64_t Bytes = 0;  // of the items with entries of their own
  // The newest stamp of the items rather than the clock: packing the same
  // tree twice gives the same archive.
  std::int32_t NewestStamp = kEarliestStamp;
};

TSurvey Survey(const TItemSource& items, bool hardLinksAsFiles) {
  TSurvey survey;
  std::uint32_t newest = kEarliestStamp;
  items.ForEach([&](std::size_t, const TPackItem& item) {
    if (HasEntry(item, hardLinksAsFiles)) survey.Bytes += item.Size;
    newest = std::max(newest, static_cast<std::uint32_t>(item.Stamp));
  });
  survey.NewestStamp = static_cast<std::int32_t>(newest);
  return survey;
}

// The manifest's text is handed on in pieces of about this size.
constexpr std::size_t kManifestPiece = 256 * 1024;

// Each item as the manifest lists it, reading every file for its digest;
// onBytes is told the bytes read so far.
void ReadManifestItems(const TItemSource& items, const std::function<void(std::int64_t)>& onBytes,
                       const std::function<void(const TManifestItem& item)>& each) {
  // Only a file with further names is looked up again, by its hard links.
  std::unordered_map<std::string, std::pair<std::int64_t, TDigest>> linked;
  std::int64_t done = 0;
  items.ForEach([&](std::size_t, const TPackItem& item) {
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
      auto file = linked.find(item.LinkTarget);
      if (file == linked.end())
        throw EPackError("\"" + item.SourcePath + "\" is a hard link of \"" + item.LinkTarget + "\", which is not packed before it");
      m.Size = file->second.first;
      m.Digest = file->second.second;
    }
    each(m);
  });
}

}  // namespace

std::vector<std::string> Pack(const std::string& firstVolumePath, const std::vector<TPackItem>& items,
                              const TPackOptions& options, const TPackProgress& progress) {
  return Pack(firstVolumePath, TItemVector(items), options, progress);
}

std::vector<std::string> Pack(const std::string& firstVolumePath, const TItemSource& items,
                              const TPackOptions& options, const TPackProgress& progress) {
  // An archive without a manifest holds each hard link as a file of its own.
  const bool linksAsFiles = !options.SaveFileID;
  const TSurvey survey = Survey(items, linksAsFiles);
  const std::int64_t bytes = survey.Bytes;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  if (bytes > kLimit)
    throw EPackError("The files add up to " + std::to_string(bytes) + " bytes, more than " + std::to_string(kLimit) +
                     " bytes, the largest total size an archive header can hold; pack the product in parts");
  const std::int64_t work = options.SaveFileID ? 2 * bytes : bytes;
  auto report = [&](std::int64_t done) {
    if (progress) progress(done, work);
  };

  TArchiveWriter writer(firstVolumePath, options);
  // Of the manifest only each file's digest is kept while the files are
  // packed, and the text and the digests wait in spools, not in memory.
  std::optional<TSpoolFile> digests;
  std::int64_t hashed = 0;
  if (options.SaveFileID) {
    digests.emplace();
    TSpoolFile text;
    TManifestText manifest(kManifestVersion, kManifestPiece + 4096);
    auto pass = [&](const std::string& piece) { text.Write(piece.data(), piece.size()); };
    ReadManifestItems(items, report, [&](const TManifestItem& m) {
      if (m.Kind == TItemKind::File) {
        hashed += m.Size;
        digests->Write(m.Digest.Bytes.data(), m.Digest.Bytes.size());
      }
      manifest.Add(m);
      if (manifest.Pending() >= kManifestPiece) pass(manifest.TakeText());
    });
    pass(manifest.Finish());
    TSpoolFile::TReader read(text);
    writer.AddFileList([&](unsigned char* buffer, std::size_t size) { return read.Read(buffer, size); }, text.Size(),
                       survey.NewestStamp);
  }
  writer.OnBytes = [&](std::int64_t done) { report(hashed + done); };
  std::optional<TSpoolFile::TReader> packedDigests;
  if (digests) packedDigests.emplace(*digests);
  writer.AddFiles(items, linksAsFiles, [&](std::size_t, const TDigest& digest, const std::string& source) {
    if (!packedDigests) return;
    TDigest expected;
    packedDigests->ReadAll(expected.Bytes.data(), expected.Bytes.size());
    if (digest != expected) throw EPackError("\"" + source + "\" changed while it was being packed; pack it again");
  });
  return writer.Finish();
}

}  // namespace arv::pack
