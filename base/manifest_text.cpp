#include "manifest_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "errors.h"
#include "text_encoding.h"

namespace arv {

namespace {

constexpr std::string_view kEnd = "end\t";
constexpr std::string_view kNone = "-";

}  // namespace

const char* KindWord(TItemKind kind) {
  switch (kind) {
    case TItemKind::File: return "file";
    case TItemKind::Directory: return "dir";
    case TItemKind::Link: return "link";
    case TItemKind::HardLink: return "hard";
  }
  return "";
}

std::string EscapeManifestText(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = static_cast<unsigned char>(text[pos]);
    std::size_t length = Utf8SequenceLength(text, pos);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c == 0x7F || length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    ++pos;
  }
  return out;
}

namespace {

[[noreturn]] void Damaged(std::size_t line, const std::string& why) {
  throw EArchiveError("The archive's manifest is damaged: line " + std::to_string(line) + ": " + why);
}

std::string Unescape(std::string_view text, std::size_t line) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\\') {
      out += text[pos];
      continue;
    }
    char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    ++pos;
    if (next == '\\') out += '\\';
    else if (next == 't') out += '\t';
    else if (next == 'n') out += '\n';
    else if (next == 'r') out += '\r';
    else if (next == 'x' && pos + 2 < text.size()) {
      unsigned value = 0;
      auto [end, ec] = std::from_chars(text.data() + pos + 1, text.data() + pos + 3, value, 16);
      if (ec != std::errc() || end != text.data() + pos + 3) Damaged(line, "a bad \\x escape");
      out += static_cast<char>(value);
      pos += 2;
    } else {
      Damaged(line, "a bad escape");
    }
  }
  return out;
}

template <typename T>
T Number(std::string_view field, int base, std::size_t line, const char* what) {
  T value{};
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size())
    Damaged(line, std::string("a bad ") + what + " \"" + std::string(field) + "\"");
  return value;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A path below the packed root that cannot leave it: no empty, "." or ".."
// component, no leading "/", no zero byte.
bool IsRelativeInside(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    std::string_view part(path.data() + start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

// "SECONDS.NNNNNNNNN" as FormatTime writes it, or "-" for none.
std::optional<platform::TFileTime> ParseTime(std::string_view field, std::size_t line) {
  if (field == kNone) return std::nullopt;
  auto dot = field.find('.');
  if (dot == std::string_view::npos || field.size() - dot - 1 != 9)
    Damaged(line, "a bad time \"" + std::string(field) + "\"");
  auto seconds = Number<std::int64_t>(field.substr(0, dot), 10, line, "time");
  auto nanoseconds = Number<std::uint32_t>(field.substr(dot + 1), 10, line, "time");
  return platform::TFileTime(seconds, nanoseconds);
}

std::string FormatTime(const std::optional<platform::TFileTime>& time) {
  if (!time) return std::string(kNone);
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%09u", static_cast<long long>(time->Seconds), time->Nanoseconds % 1000000000u);
  return text;
}

TManifestItem ParseItem(std::string_view text, std::size_t line, int version) {
  auto f = Fields(text);
  const std::size_t expected = version == 1 ? 7 : 8;
  if (f.size() != expected)
    Damaged(line, std::to_string(f.size()) + " fields where " + std::to_string(expected) + " belong");
  const std::string_view pathField = f.back();
  TManifestItem item;
  if (f[0] == "file") item.Kind = TItemKind::File;
  else if (f[0] == "dir") item.Kind = TItemKind::Directory;
  else if (f[0] == "link") item.Kind = TItemKind::Link;
  else if (f[0] == "hard" && version >= 2) item.Kind = TItemKind::HardLink;
  else Damaged(line, "an unknown kind \"" + std::string(f[0]) + "\" (or a later version of this program made it)");
  item.Mode = Number<std::uint32_t>(f[1], 8, line, "mode");
  if (f[1].size() != 4 || item.Mode > 07777) Damaged(line, "a bad mode \"" + std::string(f[1]) + "\"");
  if (f[2].size() != 8) Damaged(line, "a bad stamp \"" + std::string(f[2]) + "\"");
  item.Stamp = static_cast<std::int32_t>(Number<std::uint32_t>(f[2], 16, line, "stamp"));
  item.Size = Number<std::int64_t>(f[3], 10, line, "size");
  bool hasContent = HasContent(item.Kind), hasTarget = HasTarget(item.Kind);
  if (item.Size < 0 || (!hasContent && item.Size != 0)) Damaged(line, "a bad size");
  if (hasContent) {
    auto digest = TDigest::FromHex(f[4]);
    if (!digest) Damaged(line, "a bad digest \"" + std::string(f[4]) + "\"");
    item.Digest = *digest;
  } else if (f[4] != kNone) {
    Damaged(line, "a digest on a directory or link");
  }
  if (hasTarget) item.LinkTarget = Unescape(f[5], line);
  if ((hasTarget && item.LinkTarget.empty()) || (!hasTarget && f[5] != kNone)) Damaged(line, "a bad link target");
  if (item.Kind == TItemKind::HardLink && !IsRelativeInside(item.LinkTarget)) Damaged(line, "a bad hard link target");
  if (version >= 2) item.Time = ParseTime(f[6], line);
  item.Path = Unescape(pathField, line);
  if (!IsRelativeInside(item.Path))
    throw EArchiveError("The archive's manifest names \"" + std::string(pathField) +
                        "\", which is not a path inside the restore directory");
  return item;
}

// Each path once, and nothing below a file or a link: a restore must never
// place anything through a link it made, nor two items at one path. A hard
// link's file stands before it with the same content: the restore places
// that content once, for every name of it.
void CheckTree(const std::vector<TManifestItem>& items) {
  std::map<std::string_view, const TManifestItem*> listed;
  for (const auto& item : items) {
    if (!listed.emplace(item.Path, &item).second)
      throw EArchiveError("The archive's manifest names \"" + EscapeManifestText(item.Path) + "\" twice");
    if (item.Kind == TItemKind::HardLink) {
      auto file = listed.find(item.LinkTarget);
      if (file == listed.end() || file->second->Kind != TItemKind::File)
        throw EArchiveError("The archive's manifest is damaged: \"" + EscapeManifestText(item.Path) +
                            "\" is a hard link of \"" + EscapeManifestText(item.LinkTarget) +
                            "\", which is not a file listed before it");
      if (file->second->Size != item.Size || file->second->Digest != item.Digest)
        throw EArchiveError("The archive's manifest is damaged: the hard link \"" + EscapeManifestText(item.Path) +
                            "\" has another content than its file \"" + EscapeManifestText(item.LinkTarget) + "\"");
    }
    auto slash = item.Path.rfind('/');
    if (slash == std::string::npos) continue;
    auto parent = listed.find(std::string_view(item.Path).substr(0, slash));
    if (parent != listed.end() && parent->second->Kind != TItemKind::Directory)
      throw EArchiveError("The archive's manifest places \"" + EscapeManifestText(item.Path) + "\" below something that is not a directory");
  }
}

}  // namespace

std::string FormatManifest(const std::vector<TManifestItem>& items, int version) {
  std::string text = std::string(kManifestHeader) + std::to_string(version) + "\n";
  for (const auto& item : items) {
    bool hasContent = HasContent(item.Kind), hasTarget = HasTarget(item.Kind);
    char head[64];
    std::snprintf(head, sizeof head, "%s\t%04o\t%08X\t%lld\t", KindWord(item.Kind), item.Mode & 07777u,
                  static_cast<std::uint32_t>(item.Stamp), static_cast<long long>(hasContent ? item.Size : 0));
    text += head;
    text += hasContent ? item.Digest.Hex() : std::string(kNone);
    text += '\t';
    text += hasTarget ? EscapeManifestText(item.LinkTarget) : std::string(kNone);
    text += '\t';
    if (version >= 2) {
      text += FormatTime(item.Time);
      text += '\t';
    }
    text += EscapeManifestText(item.Path);
    text += '\n';
  }
  text += std::string(kEnd) + DigestOf(text).Hex() + "\n";
  return text;
}

TManifestOpening ManifestOpening(std::string_view prefix) {
  std::size_t head = std::min(prefix.size(), kManifestHeader.size());
  if (prefix.substr(0, head) != kManifestHeader.substr(0, head)) return TManifestOpening::NotOurs;
  // A version number is a few digits; a line of more is something else.
  constexpr std::size_t kLongestVersion = 9;
  for (std::size_t pos = kManifestHeader.size(); pos < prefix.size(); ++pos) {
    char c = prefix[pos];
    if (c == '\n' && pos > kManifestHeader.size()) return TManifestOpening::Ours;
    if (c < '0' || c > '9' || pos - kManifestHeader.size() >= kLongestVersion) return TManifestOpening::NotOurs;
  }
  return TManifestOpening::Undecided;
}

std::optional<std::vector<TManifestItem>> ParseManifest(std::string_view text) {
  if (ManifestOpening(text) != TManifestOpening::Ours) return std::nullopt;
  std::size_t firstEnd = text.find('\n');
  std::string_view versionText = text.substr(kManifestHeader.size(), firstEnd - kManifestHeader.size());
  int version = 0;
  for (int known = 1; known <= kManifestVersion; ++known)
    if (versionText == std::to_string(known)) version = known;
  if (version == 0)
    throw EArchiveError("The archive's manifest is of version \"" + std::string(versionText) +
                        "\", which this program cannot read; a later version of it made the archive");
  std::size_t lastStart = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
  if (!text.ends_with('\n') || lastStart == std::string_view::npos || lastStart < firstEnd)
    throw EArchiveError("The archive's manifest is damaged: it is cut short");
  ++lastStart;
  std::string_view last = text.substr(lastStart, text.size() - 1 - lastStart);
  auto digest = last.starts_with(kEnd) ? TDigest::FromHex(last.substr(kEnd.size())) : std::nullopt;
  if (!digest) throw EArchiveError("The archive's manifest is damaged: it is cut short");
  if (*digest != DigestOf(text.substr(0, lastStart)))
    throw EArchiveError("The archive's manifest is damaged: its digest does not match its text");

  // One item a line, counted first: a vector grown by doubling would hold up
  // to twice the items' memory at its peak, for a product of many files.
  std::vector<TManifestItem> items;
  items.reserve(static_cast<std::size_t>(std::count(text.begin() + firstEnd + 1, text.begin() + lastStart, '\n')));
  std::size_t line = 2;
  for (std::size_t start = firstEnd + 1; start < lastStart; ++line) {
    std::size_t end = text.find('\n', start);
    items.push_back(ParseItem(text.substr(start, end - start), line, version));
    start = end + 1;
  }
  CheckTree(items);
  return items;
}

}  // namespace arv
