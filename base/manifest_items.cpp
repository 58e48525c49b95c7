/*
 * Packs manifest items into fixed-size records and gives them back as views. Add stores an item's
 * texts through Keep and then its record; operator[] joins the two again, with Path and LinkTarget
 * pointing into the stored text. IndexPaths has to run after the last Add and before Find, which
 * searches the order it made.
 */
#include "manifest_items.h"

#include <algorithm>
#include <stdexcept>

namespace arv {

namespace {

// Goes through the unsigned type so that a negative number keeps its bits: -1 becomes two halves
// of 0xFFFFFFFF, and Whole joins them to -1 again.
void Halve(std::int64_t value, std::uint32_t (&halves)[2]) {
  auto bits = static_cast<std::uint64_t>(value);
  halves[0] = static_cast<std::uint32_t>(bits);
  halves[1] = static_cast<std::uint32_t>(bits >> 32);
}

std::int64_t Whole(const std::uint32_t (&halves)[2]) {
  return static_cast<std::int64_t>(halves[0] | static_cast<std::uint64_t>(halves[1]) << 32);
}

}  // namespace

// The quotient is the chunk and the remainder the place in it: 65636 is chunk 1, offset 100.
const char* TManifest::TextOf(const TRecord& r) const {
  return FTexts[r.TextAt / kTextChunk].data() + r.TextAt % kTextChunk;
}

TManifestItemView TManifest::operator[](std::size_t index) const {
  const TRecord& r = FRecords[index / kRecordsPerChunk][index % kRecordsPerChunk];
  TManifestItemView item;
  item.Kind = r.Kind;
  item.Mode = r.Mode;
  item.Stamp = r.Stamp;
  item.Size = Whole(r.Size);
  item.Digest = r.Digest;
  const char* text = TextOf(r);
  item.Path = std::string_view(text, r.PathSize);
  item.LinkTarget = std::string_view(text + r.PathSize, r.TargetSize);
  if (r.HasTime) item.Time = platform::TFileTime(Whole(r.Seconds), r.Nanoseconds);
  return item;
}

std::uint32_t TManifest::Keep(std::string_view path, std::string_view target) {
  std::size_t size = path.size() + target.size();
  if (size > kTextChunk || path.size() > UINT16_MAX || target.size() > UINT16_MAX) throw std::length_error("a manifest item's path and link target are too long");
  // A text that does not fit in the rest of the last chunk starts a new one, so path and target
  // stay contiguous and the inserts below stay within the reserved capacity, which keeps earlier
  // views valid.
  if (FTexts.empty() || size > kTextChunk - FTexts.back().size()) FTexts.emplace_back().reserve(kTextChunk);
  std::vector<char>& chunk = FTexts.back();
  auto textAt = static_cast<std::uint32_t>((FTexts.size() - 1) * kTextChunk + chunk.size());
  chunk.insert(chunk.end(), path.begin(), path.end());
  chunk.insert(chunk.end(), target.begin(), target.end());
  return textAt;
}

std::string_view TManifest::PathAt(std::size_t index) const {
  const TRecord& r = FRecords[index / kRecordsPerChunk][index % kRecordsPerChunk];
  return std::string_view(TextOf(r), r.PathSize);
}

void TManifest::Add(const TManifestItemView& item) {
  // Comes first because it may throw: nothing has been recorded by then, and the count still
  // matches the records.
  std::uint32_t textAt = Keep(item.Path, item.LinkTarget);
  if (FCount % kRecordsPerChunk == 0) FRecords.emplace_back().reserve(kRecordsPerChunk);
  TRecord& r = FRecords.back().emplace_back();
  Halve(item.Size, r.Size);
  r.Digest = item.Digest;
  Halve(item.Time ? item.Time->Seconds : 0, r.Seconds);
  r.Nanoseconds = item.Time ? item.Time->Nanoseconds : 0;
  r.HasTime = item.Time.has_value();
  r.TextAt = textAt;
  r.Stamp = item.Stamp;
  r.PathSize = static_cast<std::uint16_t>(item.Path.size());
  r.TargetSize = static_cast<std::uint16_t>(item.LinkTarget.size());
  r.Mode = static_cast<std::uint16_t>(item.Mode);
  r.Kind = item.Kind;
  ++FCount;
}

void TManifest::IndexPaths() {
  FByPath.resize(FCount);
  for (std::size_t i = 0; i < FCount; ++i) FByPath[i] = static_cast<std::uint32_t>(i);
  // Stable, so that of two equal paths the one listed first comes first.
  std::stable_sort(FByPath.begin(), FByPath.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return PathAt(a) < PathAt(b); });
}

std::optional<std::size_t> TManifest::Find(std::string_view path) const {
  auto found = std::lower_bound(FByPath.begin(), FByPath.end(), path,
                                [this](std::uint32_t i, std::string_view p) { return PathAt(i) < p; });
  // lower_bound gives the first path not less than the one sought, which may be a different path,
  // so equality is checked here.
  if (found == FByPath.end() || PathAt(*found) != path) return std::nullopt;
  return *found;
}

}  // namespace arv
