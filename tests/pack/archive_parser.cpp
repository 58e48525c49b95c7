/*
 * Reads volumes held in memory back into structures the tests can compare. ParseArchive hands the
 * volumes in order to Volume, which moves one cursor forward through the bytes and calls Section
 * for file data; Section in turn decodes the blocks, inflating the compressed ones. The volumes
 * must come in sequence, because a file cut at the end of one is completed from the start of the
 * next. A fault in the format throws, so a result that comes back has passed the checks.
 */
#include "archive_parser.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace arv::pack::test {

namespace {

// Limits both the stored size of a block and what it decodes to.
constexpr std::size_t kMaxBlock = 16384;

class TCursor {
 public:
  TCursor(const TBytes& bytes, std::size_t volume) : FBytes(bytes), FVolume(volume) {}

  // The offset is where the cursor stands, which for a bad value is just past the bytes that held
  // it.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("volume " + std::to_string(FVolume + 1) + ", offset " + std::to_string(FPos) + ": " +
                             what);
  }
  const unsigned char* Take(std::size_t n) {
    // Subtracting cannot wrap, since FPos never passes the size, while FPos + n could overflow for
    // a huge n.
    if (FBytes.size() - FPos < n) Fail("ends " + std::to_string(n) + " bytes early");
    const unsigned char* p = FBytes.data() + FPos;
    FPos += n;
    return p;
  }
  std::int32_t Word() {
    const unsigned char* p = Take(4);
    // Little-endian: C0 53 AE 2E gives 0x2EAE53C0 and FD FF FF FF gives -3. The top byte is
    // widened to unsigned first, so its shift does not run into the sign bit of an int.
    return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
  }
  std::string Text(std::size_t n) {
    const unsigned char* p = Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  std::size_t Pos() const { return FPos; }
  bool AtEnd() const { return FPos == FBytes.size(); }

 private:
  // Held by reference, so the volume's bytes must outlive the cursor.
  const TBytes& FBytes;
  std::size_t FVolume;
  std::size_t FPos = 0;
};

// The buffer has one byte more than a block may yield. A stream of 16385 bytes can then end
// properly and be reported as too long, and a longer one runs out of room and fails as incomplete.
TBytes Inflate(TCursor& at, const unsigned char* payload, std::size_t size) {
  TBytes out(kMaxBlock + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) at.Fail("inflateInit failed");
  z.next_in = const_cast<unsigned char*>(payload);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  std::size_t produced = z.total_out;
  std::size_t left = z.avail_in;
  // Freed before the checks, because Fail throws and would leak zlib's state.
  inflateEnd(&z);
  if (rc != Z_STREAM_END) at.Fail("a compressed block is not one complete zlib stream (inflate: " + std::to_string(rc) + ")");
  if (left != 0) at.Fail("a compressed block has bytes after its stream");
  if (produced > kMaxBlock) at.Fail("a compressed block inflates to more than 16384 bytes");
  out.resize(produced);
  return out;
}

TParsedSection Section(TCursor& at) {
  TParsedSection section;
  section.Offset = static_cast<std::int64_t>(at.Pos());
  if (std::memcmp(at.Take(4), "EC2\0", 4) != 0) at.Fail("no data section magic");
  for (std::int32_t word = at.Word(); word != 0; word = at.Word()) {
    // Widened to 64 bits before negating: the lowest 32-bit value has no positive counterpart, and
    // this way it becomes 2147483648 and fails the limit.
    std::size_t size = word > 0 ? static_cast<std::size_t>(word) : static_cast<std::size_t>(-static_cast<std::int64_t>(word));
    if (size > kMaxBlock) at.Fail("a block of " + std::to_string(size) + " bytes");
    const unsigned char* payload = at.Take(size);
    TParsedBlock block{word, TBytes(payload, payload + size), {}};
    block.Decoded = word > 0 ? Inflate(at, payload, size) : block.Payload;
    section.Blocks.push_back(std::move(block));
  }
  return section;
}

TParsedVolume Volume(const TBytes& bytes, std::size_t index) {
  TCursor at(bytes, index);
  TParsedVolume volume;
  if (index == 0) {
    std::int32_t titleLength = at.Word();
    if (titleLength < 0) at.Fail("negative title length");
    volume.Title = at.Text(static_cast<std::size_t>(titleLength));
    volume.TotalSize = at.Word();
    volume.SecondValue = at.Word();
  } else {
    volume.Leading = Section(at);
  }
  for (;;) {
    std::int32_t length = at.Word();
    // A zero word where a name length is due closes the last volume; the other volumes leave the
    // loop through their marker.
    if (length == 0) break;
    if (length < 0) at.Fail("a negative length word (the writer never writes one)");
    std::string name = at.Text(static_cast<std::size_t>(length));
    if (name.starts_with("NEXT:DISK")) {
      // Nine characters of prefix and three digits. No stamp or section follows a marker.
      if (length != 12) at.Fail("a continuation marker of length " + std::to_string(length));
      volume.Marker = name;
      break;
    }
    TParsedEntry entry{name, at.Word(), {}};
    entry.Section = Section(at);
    volume.Entries.push_back(std::move(entry));
  }
  if (!at.AtEnd()) at.Fail("bytes after the volume's last item");
  return volume;
}

}  // namespace

TBytes TParsedSection::Content() const {
  TBytes out;
  for (const auto& block : Blocks) out.insert(out.end(), block.Decoded.begin(), block.Decoded.end());
  return out;
}

// The pointer goes into Files and lasts only as long as the archive; null when no file has that
// name.
const TParsedFile* TParsedArchive::Find(const std::string& name) const {
  for (const auto& file : Files)
    if (file.Name == name) return &file;
  return nullptr;
}

TParsedArchive ParseArchive(const std::vector<TBytes>& volumes) {
  if (volumes.empty()) throw std::runtime_error("no volumes");
  TParsedArchive archive;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    TParsedVolume volume = Volume(volumes[i], i);
    // Joined before this volume's own entries are added, while the last file is still the one that
    // was cut.
    if (volume.Leading) {
      if (archive.Files.empty()) throw std::runtime_error("a continuation before any file entry");
      TBytes more = volume.Leading->Content();
      auto& last = archive.Files.back().Content;
      last.insert(last.end(), more.begin(), more.end());
    }
    for (const auto& entry : volume.Entries) archive.Files.push_back({entry.Name, entry.Stamp, entry.Section.Content()});
    bool last = i + 1 == volumes.size();
    char expected[16];
    // A marker names the volume after it: index 0 must end with "NEXT:DISK002".
    std::snprintf(expected, sizeof expected, "NEXT:DISK%03zu", i + 2);
    if (last ? !volume.Marker.empty() : volume.Marker != expected)
      throw std::runtime_error("volume " + std::to_string(i + 1) + " ends with \"" + volume.Marker + "\"");
    archive.Volumes.push_back(std::move(volume));
  }
  return archive;
}

TBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace arv::pack::test
