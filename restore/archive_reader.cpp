/*
 * Walks an archive from its first volume to its end word, gathering the header, the volume paths
 * and the sizes of the file entries. ReadArchive reads the header and then the entries, and
 * ReadSection decodes each data section into shared buffers only to check and measure it. A marker
 * moves the walk to another volume, whose leading section is added to the last entry. An exception
 * ends the walk without a partial result.
 */
#include "archive_reader.h"

#include <memory>

#include "block_buffers.h"
#include "block_decoder.h"
#include "base/errors.h"
#include "base/file_services.h"
#include "base/format.h"
#include "base/stream.h"
#include "base/paths.h"

namespace arv {

namespace {

// Decodes one data section, adding its sizes to entry.
void ReadSection(TStream& s, TEntryInfo& entry, TBlockBuffers& buffers, const std::string& volume) {
  // Taken before the magic, so Packed counts the whole section: one stored block of 100 bytes adds
  // 4 + 4 + 100 + 4 = 112, for magic, size word, payload and end word.
  std::int64_t start = s.Position();
  CheckMagic(s);
  for (std::int32_t size = s.ReadInt32(); size != 0; size = s.ReadInt32()) {
    std::int64_t length = size < 0 ? -static_cast<std::int64_t>(size) : size;
    if (length > static_cast<std::int64_t>(format::kMaxBlock))
      throw EArchiveError("Invalid archive type: a block of " + std::to_string(length) + " bytes in \"" +
                          entry.Name + "\"");
    s.ReadBuffer(buffers.input, static_cast<std::size_t>(length));
    if (size < 0) {
      entry.Size += length;
      continue;
    }
    bool ok = true;
    entry.Size += static_cast<std::int64_t>(InflateBlock(buffers.input, static_cast<std::size_t>(length),
                                                         buffers.output, ok));
    // The payload has been read in full by now, so the position less its length is where it
    // begins.
    if (!ok)
      throw EArchiveError("Compression error in \"" + entry.Name + "\" at offset " +
                          std::to_string(s.Position() - length) + " of " + volume);
  }
  entry.Packed += s.Position() - start;
}

}  // namespace

std::int64_t TArchiveInfo::FileBytes() const {
  std::int64_t total = 0;
  for (const auto& e : Entries)
    if (e.Name != format::kFileList) total += e.Size;
  return total;
}

TArchiveInfo ReadArchive(const std::string& path, const TMissingVolume& missing) {
  TArchiveInfo info;
  auto buffers = std::make_unique<TBlockBuffers>();
  std::string volume = path;
  auto source = std::make_unique<TFileStream>(volume, TFileMode::OpenRead);
  info.Volumes.push_back(volume);
  try {
    std::int32_t titleLength = source->ReadInt32();
    if (titleLength < 0) throw EArchiveError("Cannot read archive");
    info.Title = source->ReadString(static_cast<std::size_t>(titleLength));
    info.TotalSize = source->ReadInt32();
    info.HeaderValue = source->ReadInt32();
  } catch (const EBackupError&) {
    throw EArchiveError("Cannot read archive");
  }
  for (std::int32_t length = source->ReadInt32(); length != 0; length = source->ReadInt32()) {
    if (length < 0) continue;
    std::string name = source->ReadString(static_cast<std::size_t>(length));
    if (!name.starts_with(format::kNextDisk)) {
      TEntryInfo entry;
      entry.Name = name;
      entry.Stamp = source->ReadInt32();
      ReadSection(*source, entry, *buffers, volume);
      info.Entries.push_back(entry);
      continue;
    }
    // Releases this volume before the next is looked for, so it is not held open while missing is
    // asked.
    source.reset();
    volume = VolumePath(volume, name.substr(format::kNextDisk.size(), format::kVolumeDigits));
    // No prompt stands between two volumes here: a marker naming a volume
    // already read would go round the chain for ever.
    for (const auto& seen : info.Volumes)
      if (seen == volume) throw EArchiveError("Invalid archive type: the volume chain returns to " + volume);
    // Looks again after every true from missing; without a callback the first failed look ends the
    // walk.
    while (!FileExists(volume))
      if (!missing || !missing(volume)) throw EArchiveError("The next volume is missing: " + volume);
    source = std::make_unique<TFileStream>(volume, TFileMode::OpenRead);
    info.Volumes.push_back(volume);
    // The leading section continues the last file; ahead of every file it continues nothing.
    TEntryInfo none;
    // An entry is added only after its section was read, so the last one is the file that was cut.
    TEntryInfo& cut = info.Entries.empty() ? none : info.Entries.back();
    ++cut.Parts;
    ReadSection(*source, cut, *buffers, volume);
  }
  return info;
}

}  // namespace arv
