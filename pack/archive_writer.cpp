#include "pack/archive_writer.h"

#include <algorithm>
#include <deque>
#include <cstdio>
#include <limits>

#include "pack/compress_pool.h"
#include "pack/item_spool.h"
#include "pack/pack_error.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/stream.h"

namespace arv::pack {

namespace {

constexpr std::int64_t kWord = 4;
constexpr std::int64_t kMarker = kWord + format::kNextDisk.size() + format::kVolumeDigits;
// Every point where a volume may have to end must leave room for the word that
// closes an open data section and for the marker after it.
constexpr std::int64_t kReserve = kWord + kMarker;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Bytes in memory handed out piece by piece, as a file is read.
auto MemoryReader(std::span<const unsigned char> bytes) {
  return [bytes, pos = std::size_t{0}](unsigned char* buffer, std::size_t size) mutable {
    std::size_t n = std::min(size, bytes.size() - pos);
    std::copy_n(bytes.data() + pos, n, buffer);
    pos += n;
    return n;
  };
}

}  // namespace

TArchiveWriter::TArchiveWriter(std::string firstVolumePath, TPackOptions options) : FOptions(std::move(options)) {
  auto files = std::make_unique<TFileVolumes>(std::move(firstVolumePath));
  FFiles = files.get();
  FOut = std::move(files);
  Start();
}

TArchiveWriter::TArchiveWriter(TPackOptions options) : FOptions(std::move(options)) {
  auto memory = std::make_unique<TMemoryVolumes>();
  FMemory = memory.get();
  FOut = std::move(memory);
  Start();
}

TArchiveWriter::~TArchiveWriter() = default;

void TArchiveWriter::Start() {
  if (FOptions.MaxSize < 0) throw EPackError("The maximum volume size cannot be negative");
  if (FOptions.Title.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EPackError("The archive title is too long");
  FLimit = FOptions.MaxSize > 0 ? FOptions.MaxSize : std::numeric_limits<std::int64_t>::max();
  std::int64_t header = 3 * kWord + static_cast<std::int64_t>(FOptions.Title.size());
  if (header + kWord > FLimit)
    throw EPackError("A maximum volume size of " + std::to_string(FOptions.MaxSize) +
                     " bytes cannot hold the archive header (" + std::to_string(header) + " bytes) and its end word");
  if (auto level = ZlibLevel(FOptions.Level)) FEncoder = std::make_unique<TBlockEncoder>(*level);
  FChunk.resize(format::kMaxBlock);
  FOut->Begin(FVolume);
  WriteWord(static_cast<std::int32_t>(FOptions.Title.size()));
  WriteBytes(FOptions.Title.data(), FOptions.Title.size());
  FTotalOffset = FUsed;
  WriteWord(0);  // the total size, known only at the end
  WriteWord(0);  // the second header value: the reader gives it no meaning
}

void TArchiveWriter::AddFileList(std::string_view content, std::int32_t stamp) {
  AddFileList(MemoryReader({reinterpret_cast<const unsigned char*>(content.data()), content.size()}),
              static_cast<std::int64_t>(content.size()), stamp);
}

void TArchiveWriter::AddFileList(const std::function<std::size_t(unsigned char* buffer, std::size_t size)>& read,
                                 std::int64_t size, std::int32_t stamp) {
  if (FEntries > 0) throw EPackError("The file-ID list must come before the first file of the archive");
  AddEntry(std::string(format::kFileList), stamp, read, false);
  if (FVolume != 1)
    throw EPackError("A maximum volume size of " + std::to_string(FOptions.MaxSize) +
                     " bytes is too small: the manifest (" + std::to_string(size) +
                     " bytes before compression) must fit in the first volume, ahead of the files");
}

TDigest TArchiveWriter::Add(const TPackItem& item) {
  CheckStoredName(item.StoredName);
  TFileStream source(item.SourcePath, TFileMode::OpenRead);
  return AddEntry(item.StoredName, item.Stamp,
                  [&](unsigned char* buffer, std::size_t size) { return source.Read(buffer, size); }, true);
}

void TArchiveWriter::Add(const std::string& storedName, std::int32_t stamp, std::span<const unsigned char> bytes) {
  CheckStoredName(storedName);
  AddEntry(storedName, stamp, MemoryReader(bytes), true);
}

void TArchiveWriter::CheckStoredName(const std::string& name) const {
  if (FFinished) throw EPackError("Cannot add " + Quoted(name) + ": the archive is already finished");
  if (name.empty()) throw EPackError("A stored name cannot be empty");
  if (name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EPackError("The stored name beginning " + Quoted(name.substr(0, 40)) + " is too long");
  // The reader takes these names as a continuation marker and as the file-ID list.
  if (name.starts_with(format::kNextDisk))
    throw EPackError("The stored name " + Quoted(name) + " would be read as a continuation marker");
  if (name == format::kFileList)
    throw EPackError("The stored name " + Quoted(name) + " is reserved for the file-ID list");
}

namespace {

// Reads a block's worth into buffer, less only at the end of what read gives.
std::size_t FillBlock(unsigned char* buffer, const std::function<std::size_t(unsigned char*, std::size_t)>& read) {
  std::size_t n = 0;
  while (n < format::kMaxBlock) {
    std::size_t got = read(buffer + n, format::kMaxBlock - n);
    if (got == 0) break;
    n += got;
  }
  return n;
}

// Blocks in flight a compressing thread: enough that no thread waits for the
// writer, few enough that memory stays small.
constexpr std::size_t kSlotsPerThread = 8;

}  // namespace

TDigest TArchiveWriter::AddEntry(const std::string& name, std::int32_t stamp, const TReader& read, bool counted) {
  THasher hasher;
  std::size_t n = FillBlock(FChunk.data(), read);
  WriteEntryHeader(name, stamp, n);
  while (n > 0) {
    hasher.Update(FChunk.data(), n);
    if (counted) CountBytes(n, name);
    WriteContent(FChunk.data(), n);
    if (counted) {
      FBytesRead += static_cast<std::int64_t>(n);
      if (OnBytes) OnBytes(FBytesRead);
    }
    n = FillBlock(FChunk.data(), read);
  }
  WriteWord(0);
  return hasher.Digest();
}

void TArchiveWriter::CountBytes(std::size_t size, const std::string& name) {
  FTotal += static_cast<std::int64_t>(size);
  if (FTotal > std::numeric_limits<std::int32_t>::max())
    throw EPackError("The files add up to more than " + std::to_string(std::numeric_limits<std::int32_t>::max()) +
                     " bytes, the largest total size an archive header can hold (at " + Quoted(name) + ")");
}

void TArchiveWriter::AddFiles(const std::vector<TPackItem>& items,
                              const std::function<void(std::size_t index, const TDigest& digest)>& added) {
  AddFiles(TItemVector(items), false,
           [&](std::size_t index, const TDigest& digest, const std::string&) { added(index, digest); });
}

void TArchiveWriter::AddFiles(
    const TItemSource& items, bool hardLinksAsFiles,
    const std::function<void(std::size_t index, const TDigest& digest, const std::string& source)>& added) {
  if (!FEncoder) {  // nothing to compress, nothing to share out
    items.ForEach([&](std::size_t i, const TPackItem& item) {
      if (HasEntry(item, hardLinksAsFiles)) added(i, Add(item), item.SourcePath);
    });
    return;
  }
  const int threads = FOptions.Threads > 0 ? FOptions.Threads : TCompressPool::DefaultThreads();
  TCompressPool pool(*ZlibLevel(FOptions.Level), threads, kSlotsPerThread * static_cast<std::size_t>(threads));

  // What is read but not written yet, in archive order: an entry's header
  // (with the size of its first block), its blocks, its end.
  enum class TStep { Header, Block, End };
  struct TPending {
    TStep Step;
    std::size_t Slot = 0;
    std::size_t Size = 0;
    TDigest Digest{};
  };
  std::deque<TPending> pending;
  // The files whose entries are not all written yet, in order: the first is
  // the one pending's first step belongs to.
  struct TFile {
    std::size_t Index;
    std::string StoredName, SourcePath;
    std::int32_t Stamp;
  };
  std::deque<TFile> files;
  std::uint64_t submitted = 0, written = 0;  // blocks

  auto writeNext = [&] {
    TPending p = pending.front();
    pending.pop_front();
    const TFile& file = files.front();
    switch (p.Step) {
      case TStep::Header:
        WriteEntryHeader(file.StoredName, file.Stamp, p.Size);
        break;
      case TStep::Block: {
        TPrepared prepared{pool.Input(p.Slot), p.Size, pool.Wait(p.Slot), pool.Output(p.Slot)};
        CountBytes(p.Size, file.StoredName);
        WriteContent(prepared.Data, p.Size, &prepared);
        ++written;
        FBytesRead += static_cast<std::int64_t>(p.Size);
        if (OnBytes) OnBytes(FBytesRead);
        break;
      }
      case TStep::End: {
        WriteWord(0);
        TFile done = std::move(files.front());
        files.pop_front();
        added(done.Index, p.Digest, done.SourcePath);
        break;
      }
    }
  };

  items.ForEach([&](std::size_t i, const TPackItem& item) {
    if (!HasEntry(item, hardLinksAsFiles)) return;
    CheckStoredName(item.StoredName);
    TFileStream source(item.SourcePath, TFileMode::OpenRead);
    auto read = [&](unsigned char* buffer, std::size_t size) { return source.Read(buffer, size); };
    files.push_back({i, item.StoredName, item.SourcePath, item.Stamp});
    THasher hasher;
    for (bool first = true;; first = false) {
      // The slots in use are the blocks submitted and not yet written, in turn.
      while (submitted - written == pool.Slots()) writeNext();
      std::size_t slot = submitted % pool.Slots();
      std::size_t n = FillBlock(pool.Input(slot), read);
      if (first) pending.push_back({TStep::Header, 0, n});
      if (n == 0) break;
      hasher.Update(pool.Input(slot), n);
      pool.Submit(slot, n);
      ++submitted;
      pending.push_back({TStep::Block, slot, n});
    }
    pending.push_back({TStep::End, 0, 0, hasher.Digest()});
  });
  while (!pending.empty()) writeNext();
}

void TArchiveWriter::WriteEntryHeader(const std::string& name, std::int32_t stamp, std::size_t firstChunk) {
  std::int64_t header = 3 * kWord + static_cast<std::int64_t>(name.size());  // length, name, stamp, magic
  std::int64_t withBlock = header + kReserve + (firstChunk > 0 ? kWord + 1 : 0);
  // An entry whose first byte would not fit starts the next volume instead. A
  // marker needs a file entry before it, so the first one stays in the first volume.
  if (FUsed + withBlock > FLimit && FEntries > 0) CutBetweenFiles();
  if (FUsed + header + kReserve > FLimit)
    throw EPackError("A maximum volume size of " + std::to_string(FOptions.MaxSize) + " bytes is too small: volume " +
                     std::to_string(FVolume) + " cannot hold the entry for " + Quoted(name) + " (" +
                     std::to_string(FUsed) + " bytes before it, " + std::to_string(header + kReserve) +
                     " needed for its name, stamp, data section and a continuation marker)");
  WriteWord(static_cast<std::int32_t>(name.size()));
  WriteBytes(name.data(), name.size());
  WriteWord(stamp);
  WriteBytes(format::kMagic, sizeof format::kMagic);
  ++FEntries;
}

void TArchiveWriter::WriteContent(const unsigned char* data, std::size_t size, const TPrepared* prepared) {
  while (size > 0) {
    std::int64_t room = FLimit - FUsed - kReserve - kWord;  // the largest payload that fits here
    if (room < 1) {
      CutInsideFile();
      continue;
    }
    std::size_t take = WriteCompressed(data, size, room, prepared);
    if (take == 0) {
      take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), room));
      WriteBlock(-static_cast<std::int32_t>(take), data, take);
    }
    data += take;
    size -= take;
  }
}

std::size_t TArchiveWriter::WriteCompressed(const unsigned char* data, std::size_t size, std::int64_t room,
                                            const TPrepared* prepared) {
  if (!FEncoder) return 0;
  // The whole run is tried first; a block compressed ahead is that very try.
  bool ahead = prepared && prepared->Data == data && prepared->Size == size;
  std::optional<std::size_t> packed = ahead ? prepared->Packed : FEncoder->Compress(data, size, size - 1);
  if (!packed) return 0;
  if (static_cast<std::int64_t>(*packed) <= room) {
    WriteBlock(static_cast<std::int32_t>(*packed), ahead ? prepared->Output : FEncoder->Output(), *packed);
    return size;
  }
  // Too long for what is left of this volume. A shorter run whose stream just
  // fills the room beats storing the room's worth of bytes. Its length is
  // guessed from this stream's ratio with a margin; short runs compress worse
  // than long ones, so a guess that does not fit is halved a few times.
  auto prefix = static_cast<std::size_t>(static_cast<std::int64_t>(size) * room / static_cast<std::int64_t>(*packed) *
                                         15 / 16);
  for (int attempt = 0; attempt < 4 && static_cast<std::int64_t>(prefix) > room; ++attempt, prefix /= 2) {
    if (auto shorter = FEncoder->Compress(data, prefix, static_cast<std::size_t>(room))) {
      WriteBlock(static_cast<std::int32_t>(*shorter), FEncoder->Output(), *shorter);
      return prefix;
    }
  }
  return 0;
}

void TArchiveWriter::WriteBlock(std::int32_t sizeWord, const unsigned char* payload, std::size_t size) {
  WriteWord(sizeWord);
  WriteBytes(payload, size);
}

void TArchiveWriter::CutInsideFile() {
  WriteWord(0);
  EndVolume();
  WriteBytes(format::kMagic, sizeof format::kMagic);
  if (FLimit - FUsed - kReserve - kWord < 1)
    throw EPackError("A maximum volume size of " + std::to_string(FOptions.MaxSize) +
                     " bytes is too small: a continuation volume cannot hold a single byte of a file");
}

void TArchiveWriter::CutBetweenFiles() {
  EndVolume();
  // The reader appends a continuation volume's first section to the file
  // before the marker, so that section must be there even when it is empty.
  WriteBytes(format::kMagic, sizeof format::kMagic);
  WriteWord(0);
}

void TArchiveWriter::EndVolume() {
  if (FVolume >= kMaxVolumes)
    throw EPackError("The archive needs more than " + std::to_string(kMaxVolumes) +
                     " volumes, the most a continuation marker can number; choose a larger maximum volume size");
  std::string marker = std::string(format::kNextDisk) + VolumeNumberText(FVolume + 1);
  WriteWord(static_cast<std::int32_t>(marker.size()));
  WriteBytes(marker.data(), marker.size());
  FOut->End();
  ++FVolume;
  FUsed = 0;
  FOut->Begin(FVolume);
}

void TArchiveWriter::WriteWord(std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                            static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  WriteBytes(bytes, sizeof bytes);
}

void TArchiveWriter::WriteBytes(const void* data, std::size_t size) {
  FOut->Write(data, size);
  FUsed += static_cast<std::int64_t>(size);
}

std::vector<std::string> TArchiveWriter::Finish() {
  if (FFinished) throw EPackError("The archive is already finished");
  WriteWord(0);
  FOut->End();
  auto total = static_cast<std::uint32_t>(FTotal);
  unsigned char bytes[4] = {static_cast<unsigned char>(total), static_cast<unsigned char>(total >> 8),
                            static_cast<unsigned char>(total >> 16), static_cast<unsigned char>(total >> 24)};
  FOut->PatchFirst(FTotalOffset, bytes, sizeof bytes);
  FFinished = true;
  if (!FFiles) return {};
  FFiles->Commit();
  return FFiles->Paths();
}

const std::vector<std::vector<unsigned char>>& TArchiveWriter::Volumes() const {
  static const std::vector<std::vector<unsigned char>> none;
  return FMemory ? FMemory->Volumes() : none;
}

}  // namespace arv::pack
