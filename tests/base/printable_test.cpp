// What a terminal is shown of a name: every control byte escaped, one event a line.
#include <gtest/gtest.h>

#include "base/printable.h"

namespace arv::test {
namespace {

TEST(PrintableTest, ControlBytesAreEscapedAndLettersKept) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"C:\\DEMO\\A.TXT", "C:\\DEMO\\A.TXT"},  // a stored name reads as it is stored
      {"tab\there", "tab\\there"},
      {"two\nlines\r", "two\\nlines\\r"},
      {"\x1b]0;owned\x07\x1b[2J", "\\x1B]0;owned\\x07\\x1B[2J"},  // retitle and clear the terminal
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7F"},
      {"r\xc3\xa9sum\xc3\xa9 \xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x93\xa6", "r\xc3\xa9sum\xc3\xa9 \xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x93\xa6"},
      {"c1 \xc2\x9b" "31m", "c1 \\xC2\\x9B31m"},  // a C1 control-sequence introducer
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"cp1252 \xe9t\xe9", "cp1252 \\xE9t\\xE9"},  // not UTF-8
      {"overlong \xc0\xaf and surrogate \xed\xa0\x80", "overlong \\xC0\\xAF and surrogate \\xED\\xA0\\x80"},
      {"cut \xe6\x96", "cut \\xE6\\x96"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

// What programs read: the same escapes, and on Linux a backslash of its own
// doubled, so that a name holding "\\n" never reads back as a line feed.
TEST(PrintableTest, EventTextTellsABackslashFromAnEscape) {
  struct Case {
    std::string in, out;
  } cases[] = {
#ifdef _WIN32
      {"C:\\DEMO\\A.TXT", "C:\\DEMO\\A.TXT"},  // only ever a folder separator
#else
      {"C:\\DEMO\\A.TXT", "C:\\\\DEMO\\\\A.TXT"},
      {"a\\nb", "a\\\\nb"},
#endif
      {"a\nb", "a\\nb"},
      {"c1 \xc2\x85", "c1 \\xC2\\x85"},
  };
  for (const auto& c : cases) EXPECT_EQ(EventText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace arv::test
