// The decode-ahead ring on its own, with pools of a few slots and buffers so
// that it wraps, fills and empties at nearly every item, the two threads
// sleeping and waking each other all the time, with up to three helpers
// inflating beside them. A caller takes what the
// reading thread found in random ways (waiting, peeking, inflating itself,
// passing sections over), holds each item a while and looks at it again
// before giving it back, and stops the ring at a random point. Run under
// ThreadSanitizer too (scripts/test.sh --thread): a slot handed out twice, a
// buffer used again while still held or a flag changed outside the lock
// shows there as a report, and here as an item that changed under the hand.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive_bytes.h"
#include "base/stream.h"
#include "restore/decode_ahead.h"

namespace arv::test {
namespace {

using TKind = TAheadItem::TKind;

// What the caller must find, item by item.
struct TExpected {
  TKind kind = TKind::Entry;
  TEntryType entryType = TEntryType::File;
  std::string name;
  std::int32_t value = 0;
  TBlockType blockType = TBlockType::End;
  Bytes data;             // a data block's bytes as decoded
  bool damaged = false;
  std::uint64_t section = 0;
  std::int64_t at = 0;    // where a handover leaves the caller
};

// Entries and data sections written and, alongside, the items they make.
class TRingArchive {
 public:
  explicit TRingArchive(std::mt19937& random) : FRandom(random) {}

  void File(int blocks) {
    std::string name = "C:\\DIR\\F" + std::to_string(FItems.size());
    FBytes.Entry(name, static_cast<std::int32_t>(FItems.size()));
    FItems.push_back({.kind = TKind::Entry, .name = name});
    FItems.push_back({.kind = TKind::Stamp, .value = static_cast<std::int32_t>(FItems.size() - 1)});
    Section(blocks);
  }

  // A section's magic and blocks, then its end word.
  void Section(int blocks) {
    FBytes.Magic();
    FItems.push_back({.kind = TKind::Magic});
    ++FSection;
    for (int i = 0; i < blocks; ++i) Block();
    FBytes.End();
    FItems.push_back({.kind = TKind::Block, .blockType = TBlockType::End, .section = FSection});
  }

  void Block() {
    Bytes data = Pattern(std::uniform_int_distribution<std::size_t>(1, 16384)(FRandom), FRandom());
    TExpected item{.kind = TKind::Block, .blockType = TBlockType::Data, .data = data, .section = FSection};
    switch (FRandom() % 5) {
      case 0: FBytes.Stored(data); break;
      case 1: {  // a stream whose end is damaged: what inflate made of it, flagged
        Bytes stream = Deflate(data);
        stream[stream.size() - 2] ^= 0x55;
        FBytes.CompressedStream(stream);
        item.damaged = true;
        item.data.clear();  // what a damaged stream yields is zlib's business
        break;
      }
      case 2: {  // oversized: announced, never read
        std::int32_t size = 16385 + static_cast<std::int32_t>(FRandom() % 100);
        FBytes.Int32(-size).Raw(Bytes(static_cast<std::size_t>(size), 0xAB));
        item.blockType = TBlockType::Oversized;
        item.data.clear();
        break;
      }
      default: FBytes.Compressed(data); break;
    }
    FItems.push_back(item);
  }

  // The archive's ends: the end word, a marker, a name too long to read
  // ahead, a payload cut short, or a stamp cut short (a failure).
  void Finish(int how) {
    switch (how) {
      case 0: FBytes.End(); FItems.push_back({.kind = TKind::Entry, .entryType = TEntryType::End}); break;
      case 1:
        FBytes.Marker("002");
        FItems.push_back({.kind = TKind::Entry, .entryType = TEntryType::Marker, .name = "NEXT:DISK002"});
        break;
      case 2:
        FItems.push_back({.kind = TKind::Handover, .at = static_cast<std::int64_t>(FBytes.size())});
        FBytes.Name("C:\\" + std::string(5000, 'n'));
        break;
      case 3:
        FBytes.Entry("C:\\CUT").Magic();
        FItems.push_back({.kind = TKind::Entry, .name = "C:\\CUT"});
        FItems.push_back({.kind = TKind::Stamp, .value = kStampA});
        FItems.push_back({.kind = TKind::Magic});
        FItems.push_back({.kind = TKind::Handover, .at = static_cast<std::int64_t>(FBytes.size())});
        FBytes.Int32(-9000).Raw(Bytes(100, 1));
        break;
      default:
        FBytes.Name("C:\\CUT").Raw({1, 2});
        FItems.push_back({.kind = TKind::Entry, .name = "C:\\CUT"});
        FItems.push_back({.kind = TKind::Failure});
        break;
    }
  }

  const Bytes& bytes() const { return FBytes.bytes(); }
  const std::vector<TExpected>& items() const { return FItems; }

 private:
  std::mt19937& FRandom;
  TArchiveBytes FBytes;
  std::vector<TExpected> FItems;
  std::uint64_t FSection = 0;
};

// The item as the caller sees it, compared with what it must be. Data is
// compared only once the block has been inflated for the caller.
void ExpectItem(const TAheadItem& item, const TExpected& want, bool inflated) {
  ASSERT_EQ(item.Kind, want.kind);
  switch (want.kind) {
    case TKind::Entry:
      EXPECT_EQ(item.EntryType, want.entryType);
      if (want.entryType != TEntryType::End) {
        EXPECT_EQ(item.Name, want.name);
      }
      break;
    case TKind::Stamp: EXPECT_EQ(item.Value, want.value); break;
    case TKind::Block:
      EXPECT_EQ(item.Section, want.section);
      EXPECT_EQ(item.Block.Type, want.blockType);
      if (!inflated || want.blockType != TBlockType::Data) break;
      EXPECT_EQ(item.Block.Damaged, want.damaged);
      if (!want.damaged) {
        EXPECT_EQ(Bytes(item.Block.Data, item.Block.Data + item.Block.Size), want.data);
      }
      break;
    case TKind::Handover: EXPECT_EQ(item.At, want.at); break;
    case TKind::Failure: EXPECT_TRUE(item.Failure); break;
    case TKind::Magic: break;
  }
}

// Lets the reading thread run on for a while, so that it fills the pool
// and waits for room while the caller still holds an item.
void Dawdle(std::mt19937& random) {
  for (unsigned i = random() % 4; i > 0; --i) std::this_thread::yield();
}

// One ring's life: the caller takes items up to stopAt (all of them when it
// is past the end), then the ring is destroyed wherever the thread stands.
void TakeItems(const TRingArchive& archive, TDecodeAhead& ahead, std::size_t stopAt, std::mt19937& random) {
  const auto& items = archive.items();
  std::uint64_t passing = 0;
  for (std::size_t i = 0; i < items.size() && i < stopAt; ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const TExpected& want = items[i];
    if (random() % 3 == 0) {
      // Peeking never waits: it sees the item or nothing yet.
      if (const TAheadItem* seen = ahead.Peek()) ExpectItem(*seen, want, false);
    }
    TAheadItem* item = &ahead.Front();
    bool inflated = false;
    if (want.kind == TKind::Magic && i + 1 < items.size() && random() % 3 == 0) {
      passing = items[i + 1].section;  // the section this magic opens
      ahead.PassingOver(passing);
    }
    if (want.kind == TKind::Block && want.section != passing) {
      item = &ahead.FrontInflated();
      inflated = true;
    }
    ExpectItem(*item, want, inflated);
    Dawdle(random);
    ExpectItem(*item, want, inflated);  // still as it was: nobody used its slot or buffer meanwhile
    if (::testing::Test::HasFailure()) return;
    // The last item ends the thread's part; it is not taken.
    if (want.kind == TKind::Failure || want.kind == TKind::Handover ||
        (want.kind == TKind::Entry && want.entryType != TEntryType::File))
      return;
    ahead.Pop();
  }
}

TEST(DecodeAheadRingTest, TinyPoolsHandOutEveryItemOnceAndStopAnywhere) {
  for (unsigned round = 0; round < 600; ++round) {
    std::mt19937 random(round);
    std::size_t items = 1 + random() % 6, buffers = 1 + random() % 4, helpers = random() % 4;
    TRingArchive archive(random);
    bool atSection = random() % 4 == 0;  // a continuation volume starts with a section
    if (atSection) archive.Section(static_cast<int>(random() % 4));
    for (int files = static_cast<int>(random() % 6); files > 0; --files) archive.File(static_cast<int>(random() % 6));
    archive.Finish(static_cast<int>(random() % 5));
    std::size_t stopAt = random() % 3 == 0 ? random() % (archive.items().size() + 1) : archive.items().size();
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(items) + " items, " +
                 std::to_string(buffers) + " buffers, " + std::to_string(helpers) + " helpers, stop at " +
                 std::to_string(stopAt) + " of " + std::to_string(archive.items().size()));

    TAheadPool pool(items, buffers, helpers);
    TMemoryStream source(archive.bytes());
    {
      TDecodeAhead ahead(source, atSection ? TDecodeAhead::TStart::Section : TDecodeAhead::TStart::Entries, pool);
      TakeItems(archive, ahead, stopAt, random);
    }
    if (HasFailure()) return;
  }
}

// One pool serves one ring after another, as a cursor's does volume after volume.
TEST(DecodeAheadRingTest, APoolIsUsedAgainAfterARingStoppedHalfway) {
  std::mt19937 random(7);
  TAheadPool pool(3, 2, 2);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TRingArchive archive(random);
    for (int files = 0; files < 4; ++files) archive.File(3);
    archive.Finish(0);
    TMemoryStream source(archive.bytes());
    TDecodeAhead ahead(source, TDecodeAhead::TStart::Entries, pool);
    TakeItems(archive, ahead, round % 2 ? archive.items().size() : random() % archive.items().size(), random);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace arv::test
