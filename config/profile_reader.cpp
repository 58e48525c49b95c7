/*
 * Looks up one key in INI text. For a file, the whole content is read at each lookup, then cut
 * into lines that go to a callback, which stops the scan at the first matching key or at the next
 * section line after the wanted one. Lines are handled as views into the text, and only the value
 * found is copied.
 */
#include "config/profile_reader.h"

#include <cstdint>
#include <string_view>

#include "base/platform.h"

namespace arv::setup {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names are ANSI text: only ASCII letters fold, whatever the locale says.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::string_view Unquote(std::string_view value) {
  // The size test keeps a lone quote character from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Splits Text into lines at CR LF, lone CR or lone LF, calling f(line) until it returns true.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // The npos test has to come before end + 1, which would wrap to 0. Text that ends in a line
    // end gives no extra empty line.
    if (f(line) || end == std::string_view::npos) return;
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
}

// The name of a section line ("[name]"), or nothing for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
  if (line.empty() || line.front() != '[') return false;
  std::size_t close = line.find(']');
  // A missing ']' is accepted, so "[Setup" names the section Setup. Anything after the first ']'
  // is ignored.
  name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

std::string ReadWholeFile(const std::string& path, bool& found) {
  found = false;
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFile(path, platform::TFileAccess::ReadRegular, err);
  if (!file) return {};
  std::string text;
  char chunk[4096];
  for (;;) {
    std::int64_t n = platform::ReadFile(file, chunk, sizeof chunk, err);
    // A read error drops the part already read and leaves found false, so the caller uses the
    // default and not half a file.
    if (n < 0) return {};
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  found = true;
  return text;
}

}  // namespace

std::string ProfileString(const std::string& Text, const std::string& Section, const std::string& Key,
                          const std::string& Default) {
  bool inside = false;
  std::string result = Default;
  ForEachLine(Text, [&](std::string_view raw) {
    std::string_view line = Trim(raw);
    std::string_view name;
    if (SectionName(line, name)) {
      if (inside) return true;  // a repeated section is never reached
      inside = SameName(name, Section);
      return false;
    }
    if (!inside || line.empty() || line.front() == ';') return false;
    // The first '=' divides the line, so "Dir=a=b" gives the value "a=b". A line without one is
    // skipped.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !SameName(Trim(line.substr(0, eq)), Key)) return false;
    // Trimming comes before unquoting, so blanks inside the quotes survive.
    result = Unquote(Trim(line.substr(eq + 1)));
    return true;
  });
  // The limit counts bytes after the quotes are gone, and a default is cut by it too.
  if (result.size() > kMaxProfileValue) result.resize(kMaxProfileValue);
  return result;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  bool found = false;
  std::string text = ReadWholeFile(FFileName, found);
  if (!found) return Default;
  return ProfileString(text, Section, Ident, Default);
}

}  // namespace arv::setup
