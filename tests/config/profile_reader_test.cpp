/*
 * Checks how a value is looked up in INI text, first through ProfileString on strings in memory,
 * then through TIniFile on a file that appears and changes between reads.
 */
#include "config/profile_reader.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace arv::setup {
namespace {

// The search ends with the first section of the given name: in the "first section wins" case App
// stands only in the second [Setup], so the default comes back. Blanks are trimmed outside the
// quotes only, so " X " keeps its own.
TEST(ProfileString, Matching) {
  const struct {
    const char* what;
    std::string text;
    std::string section, key, expected;
  } cases[] = {
      {"plain", "[Setup]\r\nApp=X\r\n", "Setup", "App", "X"},
      {"names ignore case", "[sETUP]\r\napp=X\r\n", "Setup", "APP", "X"},
      {"value keeps its case", "[Setup]\r\nBk=grad\r\n", "Setup", "Bk", "grad"},
      {"blanks trimmed", "  [ Setup ]  \r\n\t App \t=  a  b \t\r\n", "Setup", "App", "a  b"},
      {"double quotes removed", "[Setup]\r\nApp=\" X \"\r\n", "Setup", "App", " X "},
      {"single quotes removed", "[Setup]\r\nApp='X'\r\n", "Setup", "App", "X"},
      {"unmatched quotes kept", "[Setup]\r\nApp=\"X'\r\n", "Setup", "App", "\"X'"},
      {"lone quote kept", "[Setup]\r\nApp=\"\r\n", "Setup", "App", "\""},
      {"equals sign in value", "[Setup]\r\nDir=a=b\r\n", "Setup", "Dir", "a=b"},
      {"empty value", "[Setup]\r\nApp=\r\nApp=Y\r\n", "Setup", "App", ""},
      {"comment line", "[Setup]\r\n;App=Z\r\nApp=X\r\n", "Setup", "App", "X"},
      {"semicolon inside value kept", "[Setup]\r\nApp=X ; not a comment\r\n", "Setup", "App", "X ; not a comment"},
      {"first key wins", "[Setup]\r\nApp=X\r\nApp=Y\r\n", "Setup", "App", "X"},
      {"first section wins", "[Setup]\r\nDir=D\r\n[Setup]\r\nApp=Y\r\n", "Setup", "App", "<none>"},
      {"other section", "[Other]\r\nApp=X\r\n", "Setup", "App", "<none>"},
      {"key after the section ended", "[Setup]\r\n[Other]\r\nApp=X\r\n", "Setup", "App", "<none>"},
      {"key before any section", "App=X\r\n[Setup]\r\n", "Setup", "App", "<none>"},
      {"key prefix is no match", "[Setup]\r\nApplication=X\r\n", "Setup", "App", "<none>"},
      {"line without equals sign", "[Setup]\r\nApp\r\n", "Setup", "App", "<none>"},
      {"LF and CR line ends", "[Setup]\nTitle=T\rApp=X", "Setup", "App", "X"},
      {"no final break", "[Setup]\r\nApp=X", "Setup", "App", "X"},
      {"empty text", "", "Setup", "App", "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProfileString(c.text, c.section, c.key, "<none>"), c.expected) << c.what;
}

TEST(ProfileString, LongValuesAreCut) {
  std::string value(3000, 'v');
  // The marks sit on both sides of the limit of 2047 characters: L at index 2046 is the last one
  // kept, C at 2047 the first one dropped, so a limit off by one shows.
  value[2046] = 'L';
  value[2047] = 'C';
  EXPECT_EQ(ProfileString("[Setup]\r\nApp=" + value + "\r\n", "Setup", "App", ""), value.substr(0, 2047));
  // A value of exactly the limit comes back whole, here ended by the end of the text instead of a
  // line break.
  std::string exact(2047, 'e');
  EXPECT_EQ(ProfileString("[Setup]\r\nApp=" + exact, "Setup", "App", ""), exact);
}

// Binding records the path only: each read sees the file as it is then.
TEST(IniFile, ReadsTheFileAtEachRead) {
  test::TTempDir dir;
  TIniFile ini(dir / "setup1.tmp");
  // No file exists yet, which gives the default and no exception.
  EXPECT_EQ(ini.ReadString("Setup", "App", "default"), "default");
  test::WriteText(dir / "setup1.tmp", "[Setup]\r\nApp=First\r\n");
  EXPECT_EQ(ini.ReadString("Setup", "App", "default"), "First");
  // Text kept from the read before would still give First here.
  test::WriteText(dir / "setup1.tmp", "[Setup]\r\nApp=Second\r\n");
  EXPECT_EQ(ini.ReadString("Setup", "App", "default"), "Second");
}

}  // namespace
}  // namespace arv::setup
