// An archive reader for the writer's tests, written from the format alone and
// sharing no code with the restore component. It is strict where the restore
// component is lenient: every byte of every volume must be accounted for, and
// every block must be within the format's limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arv::pack::test {

using TBytes = std::vector<unsigned char>;

struct TParsedBlock {
  std::int32_t SizeWord = 0;  // > 0 compressed, < 0 stored
  TBytes Payload;             // as stored
  TBytes Decoded;             // what the block yields
};

struct TParsedSection {
  std::int64_t Offset = 0;  // of the magic, within its volume
  std::vector<TParsedBlock> Blocks;
  TBytes Content() const;
};

struct TParsedEntry {
  std::string Name;
  std::int32_t Stamp = 0;
  TParsedSection Section;
};

struct TParsedVolume {
  // First volume only.
  std::string Title;
  std::int32_t TotalSize = 0;
  std::int32_t SecondValue = 0;
  // Continuation volumes only.
  std::optional<TParsedSection> Leading;
  std::vector<TParsedEntry> Entries;
  std::string Marker;  // "NEXT:DISKnnn", or empty when the volume ends with the end word
};

struct TParsedFile {
  std::string Name;
  std::int32_t Stamp = 0;
  TBytes Content;  // joined over all volumes
};

struct TParsedArchive {
  std::vector<TParsedVolume> Volumes;
  std::vector<TParsedFile> Files;  // in entry order, the file-ID list included

  const TParsedFile* Find(const std::string& name) const;
};

// Throws std::runtime_error naming the volume and offset of the first fault.
TParsedArchive ParseArchive(const std::vector<TBytes>& volumes);

// Reads a whole file.
TBytes ReadFileBytes(const std::string& path);

}  // namespace arv::pack::test
