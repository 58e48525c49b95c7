/*
 * Checks the text a TLineBuffer holds when new and after loading a stream.
 */
#include "config/line_buffer.h"

#include <gtest/gtest.h>

namespace arv::setup {
namespace {

TEST(LineBuffer, HoldsItsNameBeforeAnythingIsLoaded) { EXPECT_EQ(TLineBuffer().Text(), "Memo1\r\n"); }

TEST(LineBuffer, LoadingNormalisesLineBreaksAndStopsAtNul) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind an embedded NUL, which a plain literal would lose when
  // converted to std::string. In the last case the CR before the NUL already counts as a break, so
  // the LF behind it adds nothing.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\n\nb", "a\r\n\r\nb"},
      {"no final break", "no final break"},
      {"a\r", "a\r\n"},
      {"[Setup]\r\nApp=X\0Dir=Y\r\n"s, "[Setup]\r\nApp=X"},
      {"\0anything"s, ""},
      {"a\r\0\nb"s, "a\r\n"},
  };
  for (const auto& c : cases) {
    TLineBuffer memo;
    TMemoryStream stream(std::vector<unsigned char>(c.in.begin(), c.in.end()));
    memo.LoadFromStream(stream);
    EXPECT_EQ(memo.Text(), c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace arv::setup
