#include "installer/ArchiveSource.h"

#include <charconv>
#include <cstdlib>

#include "restore/errors.h"
#include "restore/section_stream.h"

namespace arv {

namespace {

[[noreturn]] void Malformed(const std::string& text) {
  throw EArchiveError(std::string(kArchiveSectionVariable) + "=\"" + text +
                      "\" does not name a section as OFFSET:LENGTH:PATH");
}

std::int64_t Number(const std::string& text, std::size_t from, std::size_t to) {
  std::int64_t value = -1;
  auto [end, ec] = std::from_chars(text.data() + from, text.data() + to, value);
  if (ec != std::errc() || end != text.data() + to || value < 0) Malformed(text);
  return value;
}

}  // namespace

TArchiveSection ParseArchiveSection(const std::string& text) {
  std::size_t first = text.find(':');
  std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos || second + 1 == text.size()) Malformed(text);
  return {text.substr(second + 1), Number(text, 0, first), Number(text, first + 1, second)};
}

bool RestoreProduct(TBackupFile& component, const std::string& archivePath, const std::string& dir) {
  const char* named = std::getenv(kArchiveSectionVariable);
  if (!named || !*named) return component.Restore(archivePath, dir);
  TArchiveSection where = ParseArchiveSection(named);
  TSectionStream section(where.path, where.offset, where.length);
  struct TDetach {
    TBackupFile& c;
    ~TDetach() { c.SetSourceStream(nullptr); }
  } detach{component};
  component.SetSourceStream(&section);
  return component.Restore(":STREAM", dir);
}

}  // namespace arv
