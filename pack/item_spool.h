// The items a pack goes over, kept where their number costs no memory.
//
// A product of a million files is a million items: the collector hands them
// on one at a time, and a spool keeps them in a temporary file that the pack
// reads from its start as often as it goes over them (the checks, the
// manifest, the files). The memory of a pack is the same whatever the number
// of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace arv {
class TFileStream;
}

namespace arv::pack {

// A temporary file written once and then read back from its start, as often
// as wanted. It stands alone in a folder of its own (private to the user)
// under the system's temporary directory; both go when it is destroyed.
// Where no such file can be made, what is written stays in memory; one
// that cannot be written to (a full disk) fails the pack, naming TMPDIR.
class TSpoolFile {
 public:
  TSpoolFile();
  ~TSpoolFile();
  TSpoolFile(const TSpoolFile&) = delete;
  TSpoolFile& operator=(const TSpoolFile&) = delete;

  void Write(const void* data, std::size_t size);
  std::int64_t Size() const { return FSize; }

  // Reads what was written, from its start; the spool is not written to
  // while one reads it.
  class TReader {
   public:
    explicit TReader(TSpoolFile& spool);
    // Up to size bytes; 0 at the end.
    std::size_t Read(void* data, std::size_t size);
    // Exactly size bytes; throws EPackError when the spool ends before.
    void ReadAll(void* data, std::size_t size);

   private:
    TSpoolFile& FSpool;
    std::vector<unsigned char> FBuffer;
    std::size_t FPos = 0, FLen = 0;
    std::int64_t FOffset = 0;  // of the spool, where the next fill starts
  };

 private:
  void Flush();
  void Append(const unsigned char* bytes, std::size_t size);

  std::string FFolder;
  std::unique_ptr<TFileStream> FFile;
  std::vector<unsigned char> FPending;  // written, not yet in the file (all of it without one)
  std::int64_t FSize = 0;
};

// Items in packing order, gone over from the first as often as needed.
class TItemSource {
 public:
  using TEach = std::function<void(std::size_t index, const TPackItem& item)>;
  virtual ~TItemSource() = default;
  virtual std::size_t Size() const = 0;
  virtual void ForEach(const TEach& each) const = 0;
};

// Items held in memory, as a caller that made them by hand has them.
class TItemVector : public TItemSource {
 public:
  explicit TItemVector(const std::vector<TPackItem>& items) : FItems(items) {}
  std::size_t Size() const override { return FItems.size(); }
  void ForEach(const TEach& each) const override;

 private:
  const std::vector<TPackItem>& FItems;
};

// Items kept in a spool file, added in order.
class TItemSpool : public TItemSource {
 public:
  void Add(const TPackItem& item);
  std::size_t Size() const override { return FCount; }
  void ForEach(const TEach& each) const override;

 private:
  mutable TSpoolFile FFile;
  std::size_t FCount = 0;
  std::vector<unsigned char> FScratch;  // the item being added
};

}  // namespace arv::pack
