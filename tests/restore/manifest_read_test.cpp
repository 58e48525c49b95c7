// Which file-ID lists are taken for our manifest: only one whose text opens
// with the manifest's first line. Any other is passed over as the component
// passes over every file-ID list, and the restore goes on without a manifest;
// a manifest of ours that is damaged is refused.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "archive_bytes.h"
#include "base/errors.h"
#include "base/manifest_text.h"
#include "event_log.h"
#include "fake_host.h"
#include "restore/backup.h"
#include "restore/manifest.h"
#include "temp_dir.h"

namespace arv::test {
namespace {

// Copies the characters one for one, with no terminating zero, so the section holds just the text.
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Describes the file that ArchiveWith stores: size 2 and the digest of "xy" match its two bytes,
// and path "X" stands for the entry C:\X. Change one and the other must follow.
std::string OneFileManifest() {
  TManifestItem item;
  item.Mode = 0644;
  item.Stamp = kStampA;
  item.Size = 2;
  item.Digest = DigestOf("xy");
  item.Path = "X";
  return FormatManifest({item});
}

// The archive: its file-ID list's data section as list writes it, then the file C:\X.
Bytes ArchiveWith(const std::function<void(TArchiveBytes&)>& list) {
  TArchiveBytes ar;
  // The 2 is the length of the content "xy", not the number of entries; the list's own bytes are
  // not counted.
  ar.Header(2).Entry("FILE:LIST");
  // The callback writes the list's whole data section. The cases with an impossible block length
  // stop right after that number, so the next entry's bytes follow it directly.
  list(ar);
  ar.Entry("C:\\X").Section({'x', 'y'}).End();
  return ar.bytes();
}

TEST(ManifestReadTest, AListThatDoesNotOpenAsOursIsPassedOver) {
  struct Case {
    const char* what;
    std::function<void(TArchiveBytes&)> list;
  } cases[] = {
      {"another writer's list", [](TArchiveBytes& a) { a.Section(AsBytes("C:\\X\r\n")); }},
      {"an empty list", [](TArchiveBytes& a) { a.Magic().End(); }},
      {"a first block over 16,384 bytes", [](TArchiveBytes& a) { a.Magic().Stored(Pattern(16385)).End(); }},
      {"a first block of 2^31-1 bytes", [](TArchiveBytes& a) { a.Magic().Int32(INT32_MAX); }},
      {"a first block of -2^31 bytes", [](TArchiveBytes& a) { a.Magic().Int32(INT32_MIN); }},
      {"a first block whose compressed data fails",
       [](TArchiveBytes& a) { a.Magic().CompressedStream({0x78, 0x9C, 0xFF, 0xFF}).End(); }},
      {"our first line cut by a block too large",
       [](TArchiveBytes& a) { a.Magic().Stored(AsBytes("arv-mani")).Stored(Pattern(20000)).End(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    WriteFile(tmp / "a.arv", ArchiveWith(c.list));
    auto manifest = ReadManifest(tmp / "a.arv");
    // A result without Items means the archive was read but holds no manifest of ours; an archive
    // that cannot be read gives no result at all.
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->Items);
    EXPECT_NE(manifest->PassedOver.find("FILE:LIST"), std::string::npos) << manifest->PassedOver;
  }
}

// The component passes over the same lists and restores the file after them.
TEST(ManifestReadTest, TheFileAfterAForeignListIsRestored) {
  TTempDir tmp;
  // The 20,000-byte block is over the 16,384 limit, so the restore has to get past it to reach
  // C:\X.
  WriteFile(tmp / "a.arv", ArchiveWith([](TArchiveBytes& a) { a.Magic().Stored(Pattern(20000)).End(); }));
  TFakeHost host;
  TScopedHost scoped(host);
  TBackupFile bf;
  ASSERT_TRUE(bf.Restore(tmp / "a.arv", tmp / "out"));
  EXPECT_EQ(ReadText(tmp / "out/X"), "xy");
}

TEST(ManifestReadTest, OursIsReadAndOursDamagedIsRefused) {
  // The lambdas below hold this string by reference, so it must outlive both loops and stay
  // unchanged.
  std::string text = OneFileManifest();
  {
    TTempDir tmp;
    WriteFile(tmp / "a.arv", ArchiveWith([&](TArchiveBytes& a) { a.Section(AsBytes(text)); }));
    auto manifest = ReadManifest(tmp / "a.arv");
    ASSERT_TRUE(manifest && manifest->Items);
    EXPECT_TRUE(manifest->PassedOver.empty());
    ASSERT_EQ(manifest->Items->size(), 1u);
    EXPECT_EQ((*manifest->Items)[0].Path, "X");
  }
  struct Case {
    const char* what;
    std::function<void(TArchiveBytes&)> list;
    const char* message;
  } damaged[] = {
      {"a later block over 16,384 bytes",
       [&](TArchiveBytes& a) { a.Magic().Stored(AsBytes(text.substr(0, 20))).Stored(Pattern(16385)).End(); },
       "The archive's manifest is damaged: a block is too large"},
      {"a later block whose compressed data fails",
       [&](TArchiveBytes& a) {
         // The first 20 characters are enough to mark the list as ours, so a failure in the next
         // block is damage. With only "arv-mani" before the bad block, the list is passed over
         // instead.
         a.Magic().Stored(AsBytes(text.substr(0, 20))).CompressedStream({0x78, 0x9C, 0xFF, 0xFF}).End();
       },
       "The archive's manifest is damaged: its compressed data fails"},
      {"a byte changed", [&](TArchiveBytes& a) {
         std::string changed = text;
         // Flipping one bit near the end keeps the length and the opening line, so the list still
         // counts as ours. The change is made in a copy.
         changed[changed.size() - 40] ^= 1;
         a.Section(AsBytes(changed));
       },
       "The archive's manifest is damaged"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    WriteFile(tmp / "a.arv", ArchiveWith(c.list));
    try {
      ReadManifest(tmp / "a.arv");
      ADD_FAILURE() << "not refused";
    } catch (const EArchiveError& e) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The last case's message is a prefix of the other two and accepts any detail after it.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace arv::test
