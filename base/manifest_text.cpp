/*
 * Turns items into the tab-separated manifest text and back, with a closing digest over all that
 * precedes it. In writing, lines collect in a buffer that may be drained in pieces, and a hasher
 * follows what is drained so that the end line still covers everything. In reading, pieces of text
 * are cut into lines, and after the header each line is held back until the next one arrives, then
 * hashed and parsed. A fault in a line is stored; the finish step checks version, end line and
 * digest before raising it, and last checks the items against one another.
 */
#include "manifest_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <array>

#include "errors.h"
#include "text_encoding.h"

namespace arv {

namespace {

constexpr std::string_view kEnd = "end\t";
// The kind decides whether a field is read as this mark, so a symbolic link whose target is really
// "-" keeps it.
constexpr std::string_view kNone = "-";

}  // namespace

// ParseItem compares with these same words, so a change here must be made there too.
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
    // A length of 0 sends the byte to the hexadecimal form: 0xFF becomes the four characters \xFF
    // and the scan moves on by one byte.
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

bool IsRelativeInside(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  // The bound includes the size itself, so that a trailing slash yields one more part: in "a/" the
  // second start is 2, the part there is empty, and the path is refused.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    std::string_view part(path.data() + start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

const char* UnescapeManifestText(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\\') {
      out += text[pos];
      continue;
    }
    // A lone backslash at the end gives a zero byte here, which matches no escape and is refused
    // below.
    char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    ++pos;
    if (next == '\\') out += '\\';
    else if (next == 't') out += '\t';
    else if (next == 'n') out += '\n';
    else if (next == 'r') out += '\r';
    else if (next == 'x' && pos + 2 < text.size()) {
      unsigned value = 0;
      // pos stands on the x. Both characters after it must be digits: in "\x4g" the parse stops
      // one character short of the expected end, which is refused.
      auto [end, ec] = std::from_chars(text.data() + pos + 1, text.data() + pos + 3, value, 16);
      if (ec != std::errc() || end != text.data() + pos + 3) return "a bad \\x escape";
      out += static_cast<char>(value);
      // This stops on the second digit; the loop's own step passes it.
      pos += 2;
    } else {
      return "a bad escape";
    }
  }
  return nullptr;
}

namespace {

[[noreturn]] void Damaged(std::size_t line, const std::string& why) {
  throw EArchiveError("The archive's manifest is damaged: line " + std::to_string(line) + ": " + why);
}

void Unescape(std::string_view text, std::size_t line, std::string& out) {
  if (const char* fault = UnescapeManifestText(text, out)) Damaged(line, fault);
}

template <typename T>
T Number(std::string_view field, int base, std::size_t line, const char* what) {
  T value{};
  // from_chars skips no spaces and takes no plus sign, nor a minus for an unsigned T. With the
  // test of the end, "12x" is refused, as is a number too large for T.
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size())
    Damaged(line, std::string("a bad ") + what + " \"" + std::string(field) + "\"");
  return value;
}

// The tab-separated fields of a line; count says how many there are, of which
// the first kMost stand in fields.
constexpr std::size_t kMostFields = 8;
struct TFields {
  std::array<std::string_view, kMostFields> Field;
  std::size_t Count = 0;
};

TFields Fields(std::string_view line) {
  TFields fields;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    if (fields.Count < kMostFields)
      fields.Field[fields.Count] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // Counting goes on when the slots are full, so a line of nine fields is reported as nine, not
    // taken for eight. An empty line counts as one empty field.
    ++fields.Count;
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// "SECONDS.NNNNNNNNN" as FormatTime writes it, or "-" for none.
std::optional<platform::TFileTime> ParseTime(std::string_view field, std::size_t line) {
  if (field == kNone) return std::nullopt;
  // The fraction is read as a plain integer, so its width must be fixed: "1.5" would otherwise
  // mean 5 nanoseconds. Nine digits reach 999999999, which fits 32 bits.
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
  // The zero padding gives the nine digits ParseTime demands: second 1 and 5 nanoseconds become
  // "1.000000005".
  std::snprintf(text, sizeof text, "%lld.%09u", static_cast<long long>(time->Seconds), time->Nanoseconds % 1000000000u);
  return text;
}

// One item's line; its path and link target are unescaped into path and target.
TManifestItemView ParseItem(std::string_view text, std::size_t line, int version, std::string& path,
                            std::string& target) {
  TFields fields = Fields(text);
  const std::size_t expected = version == 1 ? 7 : 8;
  if (fields.Count != expected)
    Damaged(line, std::to_string(fields.Count) + " fields where " + std::to_string(expected) + " belong");
  const auto& f = fields.Field;
  // The path is the last field in either version: index 6 in version 1, index 7 in version 2,
  // where the time stands at 6.
  const std::string_view pathField = f[expected - 1];
  TManifestItemView item;
  if (f[0] == "file") item.Kind = TItemKind::File;
  else if (f[0] == "dir") item.Kind = TItemKind::Directory;
  else if (f[0] == "link") item.Kind = TItemKind::Link;
  else if (f[0] == "hard" && version >= 2) item.Kind = TItemKind::HardLink;
  else Damaged(line, "an unknown kind \"" + std::string(f[0]) + "\" (or a later version of this program made it)");
  item.Mode = Number<std::uint32_t>(f[1], 8, line, "mode");
  if (f[1].size() != 4 || item.Mode > 07777) Damaged(line, "a bad mode \"" + std::string(f[1]) + "\"");
  if (f[2].size() != 8) Damaged(line, "a bad stamp \"" + std::string(f[2]) + "\"");
  // Read as unsigned because a stamp with its top bit set, such as "FFFFFFFF", is out of range for
  // a signed 32-bit number; the cast keeps the bits.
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
  // The string is used again for every line and still holds the previous target, which an item
  // without one would otherwise carry.
  target.clear();
  if (hasTarget) Unescape(f[5], line, target);
  if ((hasTarget && target.empty()) || (!hasTarget && f[5] != kNone)) Damaged(line, "a bad link target");
  // Only a hard link's target names another item of the manifest, so only it must obey the rules
  // for item paths; a symbolic link's may be absolute or contain "..".
  if (item.Kind == TItemKind::HardLink && !IsRelativeInside(target)) Damaged(line, "a bad hard link target");
  // This and Path below are views of the caller's strings, good only until the next line is
  // parsed; TManifest::Add copies the text before that.
  item.LinkTarget = target;
  if (version >= 2) item.Time = ParseTime(f[6], line);
  Unescape(pathField, line, path);
  if (!IsRelativeInside(path))
    throw EArchiveError("The archive's manifest names \"" + std::string(pathField) +
                        "\", which is not a path inside the restore directory");
  // Measured after unescaping, so "\x01" counts as one byte. Two texts of 4096 bytes take 8192
  // together, well within kTextChunk, so TManifest::Add has no cause to throw its length_error,
  // which Item would not catch.
  if (path.size() > kLongestManifestPath || target.size() > kLongestManifestPath)
    throw EArchiveError("The archive's manifest is damaged: the path \"" + EscapeManifestText(path.substr(0, 64)) +
                        "...\" is longer than " + std::to_string(kLongestManifestPath) + " bytes");
  item.Path = path;
  return item;
}

// Each path once, and nothing below a file or a link listed before it: a
// restore must never place anything through a link it made, nor two items
// at one path. A hard link's file stands before it with the same content:
// the restore places that content once, for every name of it. The first
// item in the list that breaks a rule is named.
void CheckTree(TManifest& items) {
  // ByPath and Find below depend on this index, which needs the complete list.
  items.IndexPaths();
  // Equal paths stand side by side in path order, the one listed first first.
  std::vector<bool> twice(items.size());
  const auto& byPath = items.ByPath();
  // Only the later of two equal paths is marked: with one path at items 3 and 9, item 9 is the one
  // reported.
  for (std::size_t k = 1; k < byPath.size(); ++k)
    if (items[byPath[k]].Path == items[byPath[k - 1]].Path) twice[byPath[k]] = true;
  // Most items share their folder with the item before.
  std::optional<std::string_view> lastFolder;
  std::optional<std::size_t> lastParent;
  for (std::size_t i = 0; i < items.size(); ++i) {
    TManifestItemView item = items[i];
    std::string_view path = item.Path;
    if (twice[i])
      throw EArchiveError("The archive's manifest names \"" + EscapeManifestText(path) + "\" twice");
    if (item.Kind == TItemKind::HardLink) {
      auto file = items.Find(item.LinkTarget);
      // An index equal to i is the item itself, so a link to itself is refused here, and the test
      // of the kind refuses a hard link of another hard link.
      if (!file || *file >= i || items[*file].Kind != TItemKind::File)
        throw EArchiveError("The archive's manifest is damaged: \"" + EscapeManifestText(path) +
                            "\" is a hard link of \"" + EscapeManifestText(item.LinkTarget) +
                            "\", which is not a file listed before it");
      if (items[*file].Size != item.Size || items[*file].Digest != item.Digest)
        throw EArchiveError("The archive's manifest is damaged: the hard link \"" + EscapeManifestText(path) +
                            "\" has another content than its file \"" + EscapeManifestText(item.LinkTarget) + "\"");
    }
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) continue;
    std::string_view folder = path.substr(0, slash);
    // lastFolder starts without a value, which differs from any folder, so the first nested item
    // is looked up. A folder that was not found is remembered too. The views stay valid because
    // they point into the manifest's own text.
    if (folder != lastFolder) lastParent = items.Find(folder);
    lastFolder = folder;
    const auto& parent = lastParent;
    if (parent && *parent < i && items[*parent].Kind != TItemKind::Directory)
      throw EArchiveError("The archive's manifest places \"" + EscapeManifestText(path) + "\" below something that is not a directory");
  }
}

}  // namespace

// The header goes into the same buffer as the items, so the digest covers it and the first
// TakeText hands it out.
TManifestText::TManifestText(int version, std::size_t reserve) : FVersion(version) {
  FText.reserve(reserve);
  FText += kManifestHeader;
  FText += std::to_string(version);
  FText += '\n';
}

void TManifestText::Add(const TManifestItem& item) {
  bool hasContent = HasContent(item.Kind), hasTarget = HasTarget(item.Kind);
  // Room for the longest case: 4 characters of kind, 4 of mode, 8 of stamp, 20 of size, four tabs
  // and the closing zero make 41.
  char head[64];
  std::snprintf(head, sizeof head, "%s\t%04o\t%08X\t%lld\t", KindWord(item.Kind), item.Mode & 07777u,
                static_cast<std::uint32_t>(item.Stamp), static_cast<long long>(hasContent ? item.Size : 0));
  FText += head;
  FText += hasContent ? item.Digest.Hex() : std::string(kNone);
  FText += '\t';
  FText += hasTarget ? EscapeManifestText(item.LinkTarget) : std::string(kNone);
  FText += '\t';
  // Version 1 lines have seven fields and version 2 lines eight; ParseItem refuses any other
  // count.
  if (FVersion >= 2) {
    FText += FormatTime(item.Time);
    FText += '\t';
  }
  FText += EscapeManifestText(item.Path);
  FText += '\n';
}

std::string TManifestText::TakeText() {
  // Hashed before it leaves, since Finish sees only what is still in FText.
  FTaken.Update(FText.data(), FText.size());
  std::string text;
  // The replacement buffer gets the old capacity, so the lines to come need not grow it again from
  // nothing.
  text.reserve(FText.capacity());
  std::swap(text, FText);
  return text;
}

std::string TManifestText::Finish() {
  FTaken.Update(FText.data(), FText.size());
  // Taken before the end line is appended, because the digest does not cover its own line.
  const std::string digest = FTaken.Digest().Hex();
  FText += kEnd;
  FText += digest;
  FText += '\n';
  return std::move(FText);
}

std::string FormatManifest(const std::vector<TManifestItem>& items, int version) {
  TManifestText text(version);
  for (const auto& item : items) text.Add(item);
  return text.Finish();
}

TManifestOpening ManifestOpening(std::string_view prefix) {
  // Only as much as has arrived is compared: "arv-" agrees so far and stays undecided, while "arx"
  // is refused at once.
  std::size_t head = std::min(prefix.size(), kManifestHeader.size());
  if (prefix.substr(0, head) != kManifestHeader.substr(0, head)) return TManifestOpening::NotOurs;
  // A version number is a few digits; a line of more is something else.
  constexpr std::size_t kLongestVersion = 9;
  for (std::size_t pos = kManifestHeader.size(); pos < prefix.size(); ++pos) {
    char c = prefix[pos];
    if (c == '\n' && pos > kManifestHeader.size()) return TManifestOpening::Ours;
    // A line feed straight after the header lands here and is refused for want of a digit. Nine
    // digits pass, and a tenth is refused without waiting for the end of the line.
    if (c < '0' || c > '9' || pos - kManifestHeader.size() >= kLongestVersion) return TManifestOpening::NotOurs;
  }
  return TManifestOpening::Undecided;
}

TManifestParser::TManifestParser() = default;
TManifestParser::~TManifestParser() = default;

void TManifestParser::Add(std::string_view text) {
  // Declared outside the branch because text becomes a view of it, which the loop below still
  // reads.
  std::string opened;
  if (FOpening == TManifestOpening::NotOurs) return;
  if (FOpening == TManifestOpening::Undecided) {
    FPartial.append(text);
    FOpening = ManifestOpening(FPartial);
    if (FOpening != TManifestOpening::Ours) {
      // The swap gives the memory back, where clear() would keep it.
      if (FOpening == TManifestOpening::NotOurs) std::string().swap(FPartial);
      return;
    }
    // The bytes held while undecided now go through the loop as one piece, and FPartial is empty
    // again, ready to hold an unfinished line.
    opened.swap(FPartial);
    text = opened;
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      FPartial.append(text.substr(start));
      return;
    }
    if (FPartial.empty()) {
      Line(text.substr(start, end - start));
    } else {
      // A line split between pieces is joined first: "fi" kept from one and "le" at the start of
      // the next make "file". A line that lies whole in one piece is passed on without a copy.
      FPartial.append(text.substr(start, end - start));
      Line(FPartial);
      FPartial.clear();
    }
    start = end + 1;
  }
}

void TManifestParser::Line(std::string_view line) {
  if (!FHeaderRead) {
    FHeaderRead = true;
    // The first line gets here only after ManifestOpening found it ours, so it is at least as long
    // as the header text.
    FVersionText = line.substr(kManifestHeader.size());
    // Compared as text, so "02" or a number above kManifestVersion leaves FVersion at 0, which
    // Finish reports.
    for (int known = 1; known <= kManifestVersion; ++known)
      if (FVersionText == std::to_string(known)) FVersion = known;
    FHasher.Update(line.data(), line.size());
    FHasher.Update("\n", 1);
    return;
  }
  // A further line proves that the held one is not the end line, so it may now be hashed and
  // parsed. The line feed cut off by Add is hashed again in its place.
  if (FHasLast) {
    FHasher.Update(FLast.data(), FLast.size());
    FHasher.Update("\n", 1);
    Item(FLast);
  }
  FLast.assign(line);
  FHasLast = true;
  // Raised after Item has run, so that a fault carries the number of the line in FLast: the header
  // is 1, the first item 2.
  ++FLine;
}

void TManifestParser::Item(std::string_view line) {
  // Once a line is damaged, or the version is unknown, the rest is only hashed.
  if (!FFault.empty() || FVersion == 0) return;
  try {
    FItems.Add(ParseItem(line, FLine, FVersion, FPath, FTarget));
  } catch (const EArchiveError& e) {
    // Kept rather than thrown, so that the remaining lines are still hashed and Finish can judge
    // the digest first.
    FFault = e.what();
  }
}

std::optional<TManifest> TManifestParser::Finish() {
  if (FOpening != TManifestOpening::Ours) return std::nullopt;
  if (FVersion == 0)
    throw EArchiveError("The archive's manifest is of version \"" + FVersionText +
                        "\", which this program cannot read; a later version of it made the archive");
  std::string_view last = FLast;
  // Text after the last line feed, no line after the header, and a last line that is not "end", a
  // tab and 32 hexadecimal digits all count as cut short.
  auto digest = FPartial.empty() && FHasLast && last.starts_with(kEnd) ? TDigest::FromHex(last.substr(kEnd.size()))
                                                                       : std::nullopt;
  if (!digest) throw EArchiveError("The archive's manifest is damaged: it is cut short");
  if (*digest != FHasher.Digest())
    throw EArchiveError("The archive's manifest is damaged: its digest does not match its text");
  if (!FFault.empty()) throw EArchiveError(FFault);
  // Runs last because it compares items with one another and so needs all of them parsed without a
  // fault.
  CheckTree(FItems);
  return std::move(FItems);
}

std::optional<TManifest> ParseManifest(std::string_view text) {
  TManifestParser parser;
  parser.Add(text);
  return parser.Finish();
}

}  // namespace arv
