// Windows-1252 and UTF-8: the table against the C library's own converter,
// every byte round-tripping, and what becomes of text the code page cannot hold.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "base/text_encoding.h"

namespace arv::test {
namespace {

#ifdef _WIN32
// The system's reading of one Windows-1252 byte, or nothing for the five bytes
// the code page leaves undefined (Windows passes them through as C1 controls).
std::string IconvReading(unsigned char byte) {
  if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) return {};
  char in = static_cast<char>(byte);
  wchar_t wide[4];
  int n = MultiByteToWideChar(1252, 0, &in, 1, wide, 4);
  EXPECT_GT(n, 0);
  char out[8];
  int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
  EXPECT_GT(m, 0);
  return std::string(out, out + m);
}
#else
// glibc's reading of one Windows-1252 byte, or nothing for the bytes it leaves undefined.
std::string IconvReading(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)}, out[8];
  char *pin = in, *pout = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  std::size_t rc = iconv(cd, &pin, &inLeft, &pout, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return {};
  return std::string(out, pout);
}
#endif

TEST(TextEncodingTest, EveryByteReadsAsTheCLibraryReadsItAndConvertsBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    std::string mine = Windows1252ToUtf8(std::string(1, static_cast<char>(b)));
    std::string theirs = IconvReading(static_cast<unsigned char>(b));
    if (!theirs.empty()) {
      EXPECT_EQ(mine, theirs) << "byte " << b;
    }
    EXPECT_TRUE(IsValidUtf8(mine)) << "byte " << b;
  }
  auto back = Utf8ToWindows1252(Windows1252ToUtf8(all));
  EXPECT_TRUE(back.Exact);
  EXPECT_EQ(back.Bytes, all);
}

TEST(TextEncodingTest, TextTheCodePageCannotHoldIsReplacedAndSaidSo) {
  struct Case {
    std::string utf8, bytes;
    bool exact, valid;
  } cases[] = {
      {"Café Tool", "Caf\xE9 Tool", true, true},
      {"résumé.txt", "r\xE9sum\xE9.txt", true, true},
      {"€ 5 – „quoted“", "\x80 5 \x96 \x84quoted\x93", true, true},
      {"日本語.txt", "???.txt", false, true},
      {"a😀b", "a?b", false, true},                // four-byte sequence: one character, one replacement
      {"Caf\xE9", "Caf?", false, false},          // Windows-1252 passed off as UTF-8
      {"\xC0\xAF", "??", false, false},           // overlong "/"
      {"\xED\xA0\x80", "???", false, false},      // a surrogate
      {"\xF4\x90\x80\x80", "????", false, false}, // past U+10FFFF
      {"\xE6\x97", "??", false, false},           // cut short
  };
  for (const auto& c : cases) {
    auto got = Utf8ToWindows1252(c.utf8);
    EXPECT_EQ(got.Bytes, c.bytes) << c.utf8;
    EXPECT_EQ(got.Exact, c.exact) << c.utf8;
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid) << c.utf8;
  }
  EXPECT_EQ(Utf8ToWindows1252("日", '_').Bytes, "_");
}

TEST(TextEncodingTest, TextWrittenAsUtf8ByHandStaysReadable) {
  EXPECT_EQ(Utf8OrWindows1252ToUtf8("Caf\xC3\xA9 Tool"), "Café Tool");  // UTF-8 as it stands
  EXPECT_EQ(Utf8OrWindows1252ToUtf8("Caf\xE9 Tool"), "Café Tool");      // Windows-1252
  EXPECT_EQ(Utf8OrWindows1252ToUtf8("plain"), "plain");
  EXPECT_EQ(Utf8OrWindows1252ToUtf8("\xC3\xA9\xE9"), "Ã©é");  // not valid UTF-8 as a whole
}

}  // namespace
}  // namespace arv::test
