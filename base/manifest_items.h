// The items of a manifest as a reader holds them for a whole restore. A
// product of many small files has a manifest of as many items, so each is
// kept in some 64 bytes, its path and link target side by side in shared
// blocks of text, and the storage grows a block at a time: never a copy of
// everything read so far, as a vector doubling would make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "digest.h"
#include "platform.h"

namespace arv {

enum class TItemKind : std::uint8_t { File, Directory, Link, HardLink };

// One item of a TManifest; its texts stay valid as long as the manifest does.
struct TManifestItemView {
  TItemKind Kind = TItemKind::File;
  std::uint32_t Mode = 0;
  std::int32_t Stamp = 0;
  std::int64_t Size = 0;
  TDigest Digest;
  std::string_view LinkTarget;
  std::string_view Path;
  std::optional<platform::TFileTime> Time;
};

class TManifest {
 public:
  std::size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  TManifestItemView operator[](std::size_t index) const;

  class TIterator {
   public:
    TIterator(const TManifest* manifest, std::size_t index) : FManifest(manifest), FIndex(index) {}
    TManifestItemView operator*() const { return (*FManifest)[FIndex]; }
    TIterator& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator==(const TIterator&) const = default;

   private:
    const TManifest* FManifest;
    std::size_t FIndex;
  };
  TIterator begin() const { return {this, 0}; }
  TIterator end() const { return {this, FCount}; }

  // Copies item's texts into the manifest's own storage. Throws
  // std::length_error when its path and link target take more than kTextChunk.
  void Add(const TManifestItemView& item);

  // The indexes of the items ordered by path, made once every item is added:
  // a path's item is found by a binary search (Find), with 4 bytes an item
  // where a map would take some 50.
  void IndexPaths();
  std::optional<std::size_t> Find(std::string_view path) const;
  // The indexes in path order (IndexPaths), so that equal paths stand side by side.
  const std::vector<std::uint32_t>& ByPath() const { return FByPath; }

 private:
  // Four-byte aligned, so that 52 bytes take 52: the 64-bit numbers are kept in halves.
  struct TRecord {
    std::uint32_t Size[2];
    TDigest Digest;
    std::uint32_t Seconds[2];
    std::uint32_t Nanoseconds;
    std::int32_t Stamp;
    std::uint32_t TextAt;  // the path, then the link target: chunk * kTextChunk + offset
    std::uint16_t PathSize;
    std::uint16_t TargetSize;
    std::uint16_t Mode;
    TItemKind Kind;
    bool HasTime;
  };
  static constexpr std::size_t kRecordsPerChunk = 1024;

 public:
  // The most a path and link target take together.
  static constexpr std::size_t kTextChunk = 64 * 1024;

 private:
  std::uint32_t Keep(std::string_view path, std::string_view target);
  const char* TextOf(const TRecord& record) const;
  std::string_view PathAt(std::size_t index) const;

  // Chunks reserved whole and never grown past it, so that nothing is moved.
  std::vector<std::vector<TRecord>> FRecords;
  std::vector<std::vector<char>> FTexts;
  std::size_t FCount = 0;
  std::vector<std::uint32_t> FByPath;
};

}  // namespace arv
