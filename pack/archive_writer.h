// The archive writer: files in, archive volumes out.
//
// An archive is a header (title, total size, a second word), one entry per file
// (name, packed MS-DOS stamp, data section) and an end word. A data section is
// the magic "EC2\0", blocks and a 0 word; a block carries at most 16 KiB of the
// file, either as one complete zlib stream (positive size word) or as the bytes
// themselves (negative size word).
//
// With a maximum volume size the archive is cut into volumes. A volume ends
// with the marker "NEXT:DISK" + the next volume's number in three digits; the
// next volume starts with a data section that continues the file that was cut,
// empty when the cut fell between two files. Cuts inside a file fall between
// blocks, never inside one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/block_encoder.h"
#include "pack/volume_output.h"
#include "base/digest.h"
#include "base/format.h"
#include "base/manifest_text.h"

namespace arv::pack {

struct TPackOptions {
  std::string Title;
  // clNone stores every block; the others compress at zlib levels 1, 6 and 9
  // and store a block whose stream would not be smaller than its bytes.
  TCompressionLevel Level = TCompressionLevel::clDefault;
  // The largest volume in bytes; 0 writes one volume of any size.
  std::int64_t MaxSize = 0;
  // Pack() stores the manifest of the packed tree as the file-ID list entry
  // "FILE:LIST", ahead of every file (see base/manifest_text.h).
  bool SaveFileID = false;
  // The threads that compress blocks (AddFiles); 0: one a core. The archive
  // is the same byte for byte whatever the number.
  int Threads = 0;
};

// One item to pack, as CollectItems finds it. Only files have entries in the
// archive; directories, links and hard links live in the manifest alone.
struct TPackItem {
  std::string StoredName;  // Windows-1252, e.g. C:\demo\docs\a.txt
  std::string SourcePath;  // where the bytes are read from
  std::int32_t Stamp = 0;  // packed MS-DOS date and time, local time
  std::int64_t Size = 0;   // at collection time
  TItemKind Kind = TItemKind::File;
  std::uint32_t Mode = 0644;  // permission bits
  std::string LinkTarget;     // as stored in the link; a hard link's file's RelativePath
  std::string RelativePath;   // the exact name below the packed root, "/" between components
  std::optional<platform::TFileTime> Time;  // the exact modification time, for the manifest
  // A file with further names (hard links) where the platform tells files apart.
  std::optional<platform::TFileIdentity> Shared;
};

// Whether item has an entry of its own in the archive: a file, and a hard
// link where the archive has no manifest to name it (hardLinksAsFiles).
inline bool HasEntry(const TPackItem& item, bool hardLinksAsFiles) {
  return item.Kind == TItemKind::File || (hardLinksAsFiles && item.Kind == TItemKind::HardLink);
}

class TItemSource;  // pack/item_spool.h

class TArchiveWriter {
 public:
  // Writes volumes as files, the first at firstVolumePath.
  TArchiveWriter(std::string firstVolumePath, TPackOptions options);
  // Writes volumes into memory; read them with Volumes() after Finish().
  explicit TArchiveWriter(TPackOptions options);
  // Without Finish() the volumes written so far are removed.
  ~TArchiveWriter();
  TArchiveWriter(const TArchiveWriter&) = delete;
  TArchiveWriter& operator=(const TArchiveWriter&) = delete;

  // Writes the file-ID list entry "FILE:LIST" holding content. It must come
  // before every file and fit in the first volume, so that a reader knows it
  // before it restores anything; throws EPackError otherwise.
  void AddFileList(std::string_view content, std::int32_t stamp);
  // The same, its content (size bytes) read by read until it returns 0.
  void AddFileList(const std::function<std::size_t(unsigned char* buffer, std::size_t size)>& read,
                   std::int64_t size, std::int32_t stamp);

  // Adds the file at item.SourcePath under item.StoredName, read to its end;
  // returns the digest of the bytes read.
  TDigest Add(const TPackItem& item);
  // Adds the files among items in order, as Add does one by one, while the
  // next blocks are read and compressed on options.Threads threads; added
  // is told each file's index in items and the digest of its bytes once its
  // entry is written.
  // The same for items gone over once in order, added told each file's
  // source path too. With hardLinksAsFiles each hard link is added as the
  // file of its own that an archive without a manifest holds.
  void AddFiles(const TItemSource& items, bool hardLinksAsFiles,
                const std::function<void(std::size_t index, const TDigest& digest, const std::string& source)>& added);
  void AddFiles(const std::vector<TPackItem>& items,
                const std::function<void(std::size_t index, const TDigest& digest)>& added);
  // Adds a file from memory.
  void Add(const std::string& storedName, std::int32_t stamp, std::span<const unsigned char> bytes);

  // Writes the end word and the total size.
  // Returns the paths of the volumes (empty for an archive in memory).
  std::vector<std::string> Finish();

  const std::vector<std::vector<unsigned char>>& Volumes() const;
  // File bytes added so far, the file-ID list not counted: the header's total.
  std::int64_t TotalSize() const { return FTotal; }

  // Raised after every 16 KiB read (and at a file's end) with the file bytes read so far.
  std::function<void(std::int64_t bytesRead)> OnBytes;

 private:
  using TReader = std::function<std::size_t(unsigned char* buffer, std::size_t size)>;
  // A block compressed ahead: its first try, as WriteCompressed would make it.
  struct TPrepared {
    const unsigned char* Data;
    std::size_t Size;
    std::optional<std::size_t> Packed;
    const unsigned char* Output;
  };

  void Start();
  TDigest AddEntry(const std::string& name, std::int32_t stamp, const TReader& read, bool counted);
  void WriteEntryHeader(const std::string& name, std::int32_t stamp, std::size_t firstChunk);
  void CountBytes(std::size_t size, const std::string& name);
  void WriteContent(const unsigned char* data, std::size_t size, const TPrepared* prepared = nullptr);
  std::size_t WriteCompressed(const unsigned char* data, std::size_t size, std::int64_t room,
                              const TPrepared* prepared);
  void WriteBlock(std::int32_t sizeWord, const unsigned char* payload, std::size_t size);
  void CutInsideFile();
  void CutBetweenFiles();
  void EndVolume();
  void WriteWord(std::int32_t value);
  void WriteBytes(const void* data, std::size_t size);
  void CheckStoredName(const std::string& name) const;

  TPackOptions FOptions;
  std::unique_ptr<TVolumeOutput> FOut;
  TFileVolumes* FFiles = nullptr;       // FOut when writing files
  TMemoryVolumes* FMemory = nullptr;    // FOut when writing memory
  std::unique_ptr<TBlockEncoder> FEncoder;  // none for clNone
  std::int64_t FLimit;                  // MaxSize, or no limit
  int FVolume = 1;
  std::int64_t FUsed = 0;               // bytes in the current volume
  std::int64_t FTotal = 0;
  std::int64_t FBytesRead = 0;
  std::int64_t FTotalOffset = 0;        // where the header's total size sits
  int FEntries = 0;
  bool FFinished = false;
  std::vector<unsigned char> FChunk;    // one input block
};

}  // namespace arv::pack
