// The one reader of the archive format. The restore component, `arv list`,
// `arv test`, the manifest reader and the benchmark all walk an archive
// through it, so the header rules, the entry rules, the block rules and the
// volume chain exist once and every reader agrees on what an archive holds.
//
// A cursor moves only forward: the header, then entry after entry; after a
// file entry's stamp comes its data section, read block by block or passed
// over; a continuation marker leads to the next volume, which starts with the
// leading data section of the file that was cut.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "archive_format.h"
#include "base/errors.h"
#include "base/stream.h"

namespace arv {

struct TBlockBuffers;
struct TAheadPool;
struct TAheadItem;
class TDecodeAhead;

// "Cannot read archive", and what lay behind it (the volume cannot be opened,
// its header is cut short or has a negative title length) for a caller that
// can say more than the component does.
class ECannotReadArchive : public EArchiveError {
 public:
  explicit ECannotReadArchive(std::string reason);
  const std::string& Reason() const { return FReason; }

 private:
  std::string FReason;
};

// The failure for an oversized block in a file being written.
class EOversizedBlock : public EArchiveError {
 public:
  explicit EOversizedBlock(std::int64_t size);
};

// Whether the readers of this library (the restore component, CheckEntries)
// decode ahead unless told otherwise: on. A process that wants every read
// on its own thread (a test run, `arv extract --no-decode-ahead`) turns it
// off before it reads anything.
bool DecodeAheadByDefault();
void SetDecodeAheadByDefault(bool on);

// Something done ahead with a file's content, for the caller to take over
// (see SetPrepare); dropped unused when it is not taken.
struct TPrepared {
  virtual ~TPrepared() = default;
  // Does with the block's bytes, inflated and never damaged, what the caller
  // would, ahead of it: once, on whichever thread has time then (the reading
  // thread, a helper, or the caller's own). False when nothing came of it.
  // Must touch nothing the caller's thread uses unguarded.
  virtual bool Make(const TBlock& block) = 0;
};

// Called on the reading thread, in archive order, for a file whose data
// section is one block: the file entry's name, how many file entries the
// reading thread met before it, and its stamp. What is to be made of its
// bytes (TPrepared::Make), or null for nothing. Must touch nothing the
// caller's thread uses unguarded.
using TPrepare =
    std::function<std::unique_ptr<TPrepared>(const std::string& name, std::uint64_t file, std::int32_t stamp)>;

class TArchiveCursor {
 public:
  // An archive in volume files, the first at firstVolume (not opened yet).
  explicit TArchiveCursor(std::string firstVolume);
  // An archive in a stream the caller owns; it cannot continue in another volume.
  explicit TArchiveCursor(TStream& source);
  ~TArchiveCursor();
  TArchiveCursor(const TArchiveCursor&) = delete;
  TArchiveCursor& operator=(const TArchiveCursor&) = delete;

  // Reads and inflates ahead on a second thread, from the first entry on,
  // into a pool of fixed size (about 1 MiB), so that inflating the next
  // blocks overlaps with whatever the caller does with this one. The cursor
  // answers every call as it would without it: the same entries, blocks and
  // bytes, the same failure at the same call; a section that is passed over
  // is passed over as before, its payloads neither required nor checked.
  // The caller's thread alone calls the cursor, and a stream source is read
  // on the other thread until the cursor is done with it. Not available with
  // TBlockRead::Payload. Set it before ReadHeader.
  void SetDecodeAhead(bool on) { FDecodeAhead = on; }

  // While decoding ahead, prepare is handed each file whose data is one
  // block, ahead of the caller. Set it before ReadHeader.
  void SetPrepare(TPrepare prepare) { FPrepare = std::move(prepare); }
  // After ReadStamp and before ReadSection: what prepare made of this file's
  // block, taken over by the caller; null when nothing was prepared. Waits
  // until the reading thread has read that far.
  std::unique_ptr<TPrepared> TakePrepared();

  // The volume being read (for a stream source, ":STREAM").
  const std::string& VolumeName() const { return FVolume; }

  // Opens the first volume and reads the header. Whatever goes wrong, from a
  // volume that cannot be opened to a negative title length or a header cut
  // short, is "Cannot read archive".
  TArchiveHeader ReadHeader(bool keepTitle = false);

  // For a stream that stands where a continuation volume begins, in place of
  // ReadHeader: such a volume has no header, and opens with the section that
  // continues the cut file.
  void StartAtSection() { FOrder = TRecordOrder(TRecord::Section); }

  // The next entry, valid until the next call. A negative length word stands
  // for nothing and is passed over. Throws "Stream read error" when the volume
  // ends inside the entry.
  const TEntry& NextEntry();
  // A file entry's stamp, read after NextEntry.
  std::int32_t ReadStamp();

  // What each block of a data section is handed to; false stops reading there.
  using TEachBlock = std::function<bool(const TBlock& block)>;
  // Reads the data section that follows a file entry's stamp or opens a
  // continuation volume: checks the magic that opens it ("Invalid archive
  // type"), then hands each its blocks in order, the end word's last, until
  // each returns false. Passing over reads only a block's size word, so a
  // payload of any size is skipped. With readBlocks false only the magic is
  // read. True when the section was read to its end word.
  bool ReadSection(TBlockRead how, const TEachBlock& each, bool readBlocks = true);

  // Asked for the volume a continuation marker leads to before each look for
  // it, with whether it is there now: true to look (again), false to give up.
  using TVolumeWait = std::function<bool(const std::string& path, bool present)>;
  // Goes on in the volume a continuation marker leads to: releases the volume
  // being read, asks wait until the next one is there, and opens it at the
  // section that continues the cut file. False when wait gave up (no volume
  // is open then). Refuses a stream source, which has no other volume, and,
  // naming the volume, a chain that returns to a volume already read, which
  // would go round for ever; throws EFOpenError when the volume cannot be opened.
  bool ContinueIn(const std::string& markerName, const TVolumeWait& wait);

 private:
  // The path of the volume a marker leads to.
  std::string NextVolumePath(const std::string& markerName) const;
  void BeginSection();
  TBlock NextBlock(TBlockRead how);
  TBlock ReadBlock(TBlockRead how);
  // A call out of the format's order is the caller's mistake, in either way of reading.
  void Expect(TRecord record, const char* what) const;
  void ReleaseVolume();
  TStream& Source();
  void OpenSource(const std::string& path);
  void StartAhead(bool atSection);
  void EndAhead();
  // The next item of the reading thread; a failure it met is raised here,
  // and after a handover the caller's thread reads on from where it stopped.
  TAheadItem* AheadItem();
  void GiveBackBlock();

  bool FIsStream;
  std::string FVolume;
  bool FContinuing = false;  // a continuation volume was opened and its first section is still to come
  std::unique_ptr<TFileStream> FOwned;
  TStream* FSource = nullptr;
  std::set<std::string> FVolumes;  // every volume read so far, for a file archive
  std::unique_ptr<TBlockBuffers> FBuffers;
  TEntry FEntry;  // the last entry read; its name's storage is used again
  TRecordOrder FOrder;  // what the next call may read
  bool FDecodeAhead = false;
  TPrepare FPrepare;  // before the thread that calls it: it outlives the thread
  std::unique_ptr<TAheadPool> FPool;
  std::unique_ptr<TDecodeAhead> FAhead;  // after the streams it reads: ended before they are released
  bool FHoldsBlock = false;            // the last block handed out still lies in the pool
  std::uint64_t FSection = 0;          // the reading thread's number of the section being read
};

}  // namespace arv
