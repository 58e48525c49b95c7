/*
 * Turns items into byte records, appends them to a temporary file and decodes them again on each
 * pass. Small writes gather in FPending and reach the file a chunk at a time; making a reader
 * flushes the remainder. With FFile null, FPending is the whole store and reads come straight from
 * it. Records carry no separators or index, so ForEach must read exactly the fields that Add
 * wrote, in the same order and widths.
 */
#include "pack/item_spool.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "pack/pack_error.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/stream.h"

namespace arv::pack {

namespace {

// Both the threshold at which pending bytes go to the file and the size of a reader's buffer.
constexpr std::size_t kChunk = 256 * 1024;

// An item as the spool holds it: its fields in order, a number as its bytes,
// a text as its length and bytes.
class TItemWriter {
 public:
  explicit TItemWriter(std::vector<unsigned char>& out) : FOut(out) {}
  template <typename T>
  void Number(T value) {
    // Bytes are copied in the machine's own order, which is enough because the same process reads
    // them back.
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    FOut.insert(FOut.end(), bytes, bytes + sizeof value);
  }
  // The length takes 8 bytes, so "abc" fills 11 and an empty text 8.
  void Text(const std::string& text) {
    Number(static_cast<std::uint64_t>(text.size()));
    FOut.insert(FOut.end(), text.begin(), text.end());
  }

 private:
  std::vector<unsigned char>& FOut;
};

class TItemReader {
 public:
  explicit TItemReader(TSpoolFile::TReader& in) : FIn(in) {}
  template <typename T>
  T Number() {
    T value;
    FIn.ReadAll(&value, sizeof value);
    return value;
  }
  void Text(std::string& text) {
    text.resize(Number<std::uint64_t>());
    if (!text.empty()) FIn.ReadAll(text.data(), text.size());
  }

 private:
  TSpoolFile::TReader& FIn;
};

}  // namespace

TSpoolFile::TSpoolFile() {
  // Where no temporary file can be had (no temporary directory, or one that
  // is read-only or full), what would go into it stays in memory: a pack that
  // worked without a spool still works.
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec) return;
  platform::TErrorCode err = 0;
  std::string folder = platform::MakeUniqueDirectory(ChildPath(temp, "arv-pack-"), err);
  if (err) return;
  const std::string path = ChildPath(folder, "items");
  try {
    FFile = std::make_unique<TFileStream>(path, TFileMode::Create);
  } catch (const EBackupError&) {
    // The folder was already made, so it is removed before falling back to memory.
    platform::RemoveEmptyDirectory(folder);
    return;
  }
  FFolder = folder;
  // Where an open file can lose its name, nothing is left behind even when
  // the process is killed; elsewhere both go in the destructor.
  if (platform::DeleteFile(path) == 0) {
    platform::RemoveEmptyDirectory(FFolder);
    std::error_code gone;
    // FFolder is cleared only once the folder is confirmed gone; otherwise the destructor tries
    // both removals again.
    if (!std::filesystem::exists(FFolder, gone) && !gone) FFolder.clear();
  }
  FPending.reserve(kChunk);
}

TSpoolFile::~TSpoolFile() {
  // Closed first, since some platforms do not delete a file that is still open.
  FFile.reset();
  if (FFolder.empty()) return;
  platform::DeleteFile(ChildPath(FFolder, "items"));
  platform::RemoveEmptyDirectory(FFolder);
}

void TSpoolFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  FSize += static_cast<std::int64_t>(size);
  // With 262,000 bytes pending, 100 more stay in memory, while 200 more reach the 262,144 limit:
  // the pending bytes are flushed first, then the new ones appended directly, which keeps the
  // order.
  if (!FFile || FPending.size() + size < kChunk) {
    FPending.insert(FPending.end(), bytes, bytes + size);
    return;
  }
  Flush();
  Append(bytes, size);
}

void TSpoolFile::Flush() {
  if (!FFile || FPending.empty()) return;
  Append(FPending.data(), FPending.size());
  FPending.clear();
}

void TSpoolFile::Append(const unsigned char* bytes, std::size_t size) {
  try {
    // Readers move the position of this same file, so each append seeks to the end again.
    FFile->Seek(0, TSeekOrigin::End);
    FFile->Write(bytes, size);
  } catch (const EBackupError& e) {
    throw EPackError(std::string("Cannot keep the list of files to pack in the temporary directory: ") + e.what() +
                     "; point TMPDIR at a folder with room");
  }
}

TSpoolFile::TReader::TReader(TSpoolFile& spool) : FSpool(spool) {
  FSpool.Flush();
  if (FSpool.FFile) FBuffer.resize(kChunk);
}

std::size_t TSpoolFile::TReader::Read(void* data, std::size_t size) {
  if (!FSpool.FFile) {  // all of it in memory
    const std::vector<unsigned char>& all = FSpool.FPending;
    // Once FOffset reaches the end this is 0, the same end signal the file path gives.
    std::size_t n = std::min(size, all.size() - static_cast<std::size_t>(FOffset));
    std::memcpy(data, all.data() + FOffset, n);
    FOffset += static_cast<std::int64_t>(n);
    return n;
  }
  if (FPos == FLen) {
    // Each reader keeps its own offset and seeks before every fill, so several can share the one
    // file handle.
    FSpool.FFile->Seek(FOffset, TSeekOrigin::Beginning);
    FLen = FSpool.FFile->Read(FBuffer.data(), FBuffer.size());
    FOffset += static_cast<std::int64_t>(FLen);
    FPos = 0;
  }
  // May return less than asked: with 10 bytes left in the buffer, a request for 16 gets 10, and
  // ReadAll's next turn refills for the other 6.
  std::size_t n = std::min(size, FLen - FPos);
  std::memcpy(data, FBuffer.data() + FPos, n);
  FPos += n;
  return n;
}

void TSpoolFile::TReader::ReadAll(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    std::size_t n = Read(bytes, size);
    if (n == 0) throw EPackError("The list of files to pack ended early: its temporary file was cut");
    bytes += n;
    size -= n;
  }
}

void TItemVector::ForEach(const TEach& each) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) each(i, FItems[i]);
}

void TItemSpool::Add(const TPackItem& item) {
  std::vector<unsigned char>& bytes = FScratch;
  bytes.clear();
  TItemWriter out(bytes);
  out.Text(item.StoredName);
  out.Text(item.SourcePath);
  out.Number(item.Stamp);
  out.Number(item.Size);
  out.Number(static_cast<std::uint8_t>(item.Kind));
  out.Number(item.Mode);
  out.Text(item.LinkTarget);
  out.Text(item.RelativePath);
  // One byte says whether the optional fields follow, so an item without a time spends nothing
  // more on it.
  out.Number(static_cast<std::uint8_t>(item.Time.has_value()));
  if (item.Time) {
    out.Number(item.Time->Seconds);
    out.Number(item.Time->Nanoseconds);
  }
  out.Number(static_cast<std::uint8_t>(item.Shared.has_value()));
  if (item.Shared) {
    out.Number(item.Shared->Device);
    out.Number(item.Shared->Node);
  }
  FFile.Write(bytes.data(), bytes.size());
  ++FCount;
}

void TItemSpool::ForEach(const TEach& each) const {
  TSpoolFile::TReader reader(FFile);
  TItemReader in(reader);
  // One item is reused for the whole pass, so its strings keep their capacity; a callback that
  // needs an item after it returns must copy it.
  TPackItem item;
  for (std::size_t i = 0; i < FCount; ++i) {
    in.Text(item.StoredName);
    in.Text(item.SourcePath);
    item.Stamp = in.Number<std::int32_t>();
    item.Size = in.Number<std::int64_t>();
    item.Kind = static_cast<TItemKind>(in.Number<std::uint8_t>());
    item.Mode = in.Number<std::uint32_t>();
    in.Text(item.LinkTarget);
    in.Text(item.RelativePath);
    // Without this reset, an item stored without a time would keep the previous item's.
    item.Time.reset();
    if (in.Number<std::uint8_t>()) {
      // Read in a statement of its own, because the evaluation order of function arguments is not
      // fixed and the two numbers could be swapped.
      auto seconds = in.Number<std::int64_t>();
      item.Time = platform::TFileTime(seconds, in.Number<std::uint32_t>());
    }
    item.Shared.reset();
    if (in.Number<std::uint8_t>()) {
      platform::TFileIdentity identity;
      identity.Device = in.Number<std::uint64_t>();
      identity.Node = in.Number<std::uint64_t>();
      item.Shared = identity;
    }
    each(i, item);
  }
}

}  // namespace arv::pack
