/*
 * Works out by text rules alone where an archive entry is written and what the next volume is
 * called. TargetPath is the centre: it picks the part of the stored name to use, refuses a ".."
 * component, converts the text to UTF-8, asks WindowsNameHazard in the Windows style, then lets
 * NativePath set the separators. It joins by plain concatenation, so its directory must have gone
 * through RestoreDirectory first. No state is kept between calls; the system is reached only
 * through HomeDirectory and the exists callback of ExistingAncestor.
 */
#include "paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "errors.h"
#include "format.h"
#include "platform.h"
#include "text_encoding.h"

namespace arv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveRoot(const std::string& p) {
  // The size test comes first so that the three indexes are valid. The cast is needed because
  // isalpha is undefined for a negative char, which a UTF-8 byte can be.
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSeparator(p[2]);
}

// Calls visit with every component of p, empty ones included.
template <typename Visit>
void ForEachComponent(std::string_view p, Visit visit) {
  // An empty p gives one empty component, and "a/" gives "a" and then "". After a final separator
  // start equals p.size(), which substr accepts.
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    visit(p.substr(start, end - start));
    if (end == p.size()) return;
    start = end + 1;
  }
}

bool HasDotDotComponent(const std::string& p) {
  bool found = false;
  // Whole components are compared, so "a..b" passes. The visitor cannot end the walk, hence the
  // flag that stays set once found.
  ForEachComponent(p, [&](std::string_view c) { found = found || c == ".."; });
  return found;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Windows opens these devices whatever the folder and whatever the
// extension: "C:\out\nul.txt" is the null device. The superscript digits
// (UTF-8 here) count as digits in the port names.
bool IsDeviceName(std::string_view component) {
  // The name ends at the first dot, not the last: "nul.tar.gz" is tested as "nul". Trailing spaces
  // go too, so "nul .txt" is caught.
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (auto name : kFixed)
    if (EqualsIgnoringCase(base, name)) return true;
  if (base.size() < 4 || !(EqualsIgnoringCase(base.substr(0, 3), "COM") || EqualsIgnoringCase(base.substr(0, 3), "LPT")))
    return false;
  // What follows the three letters must be one digit and nothing more: "COM1" is a port, "COM10"
  // is not. The superscripts take two bytes each, so they are compared as strings.
  std::string_view digit = base.substr(3);
  return (digit.size() == 1 && std::isdigit(static_cast<unsigned char>(digit[0]))) || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Appended piece by piece: GCC 12 at -O3 takes "\"" + std::string(s) for an
// overlapping memcpy and warns (-Wrestrict), which would hide real warnings.
std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

}  // namespace

char Separator(TPathStyle style) { return style == TPathStyle::Windows ? '\\' : '/'; }

std::string NativePath(const std::string& path, TPathStyle style) {
  // Only the letter and colon are cut; the separator after them becomes the root:
  // "C:\DEMO\READ.TXT" gives "/DEMO/READ.TXT".
  std::string out = style == TPathStyle::Posix && HasDriveRoot(path) ? path.substr(2) : path;
  for (char& c : out)
    if (IsSeparator(c)) c = Separator(style);
  return out;
}

std::string ManifestPathText(std::string_view path, TPathStyle style) {
  return style == TPathStyle::Windows ? NativePath(std::string(path), style) : std::string(path);
}

std::string ExpandHome(const std::string& path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && !IsSeparator(path[1]))) return path;
  std::string home = platform::HomeDirectory();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty()) return path;
  // The rest of path starts with its own separator, so a home of "/" is left out before it: "~/x"
  // gives "/x", not "//x". A lone "~" still gives "/".
  return (home == "/" && path.size() > 1 ? "" : home) + path.substr(1);
}

std::string ChildPath(const std::string& dir, const std::string& name, TPathStyle style) {
  // An empty dir adds no separator, since that would turn a relative name into one at the root.
  if (dir.empty() || IsSeparator(dir.back())) return dir + name;
  return dir + Separator(style) + name;
}

std::string RestoreDirectory(const std::string& dir, TPathStyle style) {
  if (dir.empty()) return dir;
  std::string native = NativePath(dir, style);
  if (!IsSeparator(native.back())) native += Separator(style);
  return native;
}

std::string FileNamePart(const std::string& storedName) {
  auto cut = storedName.find_last_of("\\/:");
  return cut == std::string::npos ? storedName : storedName.substr(cut + 1);
}

std::string TargetPath(const std::string& storedName, const std::string& restoreDir, bool fullPath,
                       TPathStyle style) {
  // For "C:\DEMO\READ.TXT" the three cases give the whole name, "READ.TXT" and "DEMO\READ.TXT".
  // With fullPath, a name of three characters or fewer leaves nothing, and the result is
  // restoreDir itself.
  std::string used;
  if (restoreDir.empty())
    used = storedName;
  else if (!fullPath)
    used = FileNamePart(storedName);
  else
    used = storedName.size() > 3 ? storedName.substr(3) : std::string();
  // Only the part in use is judged: "C:\..\READ.TXT" is accepted when just its file name is taken.
  if (HasDotDotComponent(used))
    throw EArchiveError("Refused archive entry \"" + storedName +
                        "\": its path leads out of the restore directory");
  // This must precede the hazard check, because IsDeviceName looks for the superscript digits as
  // UTF-8 bytes.
  used = Windows1252ToUtf8(used);
  // The file-ID list is never written, so its colon endangers nothing.
  if (style == TPathStyle::Windows && storedName != format::kFileList) {
    // A leading drive is allowed only when the stored path is used whole; behind a restore
    // directory any colon is refused.
    std::string hazard = WindowsNameHazard(used, restoreDir.empty());
    if (!hazard.empty()) throw EArchiveError("Refused archive entry \"" + storedName + "\": " + hazard);
  }
  return restoreDir + NativePath(used, style);
}

std::string DirectoryPart(const std::string& target, TPathStyle style) {
  auto cut = style == TPathStyle::Windows ? target.find_last_of("\\/") : target.find_last_of('/');
  if (cut == std::string::npos) return {};
  // The separator stays where dropping it would change the meaning: the root,
  // a drive's root, or a doubled separator.
  bool driveRoot = style == TPathStyle::Windows && cut == 2 && target[1] == ':';
  // cut == 0 is tested first, which keeps target[cut - 1] from reading before the string. "/a"
  // gives "/", "C:\a" gives "C:\", and "x/y" gives "x".
  bool keep = cut == 0 || driveRoot || target[cut - 1] == target[cut];
  return target.substr(0, keep ? cut + 1 : cut);
}

std::string MarkerVolumeNumber(const std::string& markerName) {
  // substr throws when its start lies past the end; the minimum makes a name shorter than the
  // prefix give an empty number instead.
  return markerName.substr(std::min(markerName.size(), format::kNextDisk.size()), format::kVolumeDigits);
}

std::string VolumeNumberText(int number) {
  char digits[16];
  // The width is a minimum, so 1000 gives "1000".
  std::snprintf(digits, sizeof digits, "%03d", number);
  return digits;
}

std::string VolumePath(const std::string& path, const std::string& number, TPathStyle style) {
  auto cut = style == TPathStyle::Windows ? path.find_last_of("\\/:") : path.find_last_of('/');
  auto dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "a.b/setup" becomes "a.b/setup.002", not
  // "a.002".
  if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return path + "." + number;
  return path.substr(0, dot) + "." + number;
}

bool IsContinuationVolume(const std::string& fileName, const std::string& firstName) {
  std::string stem = VolumePath(firstName, "", TPathStyle::Posix);  // "setup."
  // The exact length leaves three characters after the stem, which the digit test below relies on.
  if (fileName.size() != stem.size() + 3 || !fileName.starts_with(stem)) return false;
  return std::all_of(fileName.end() - 3, fileName.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WindowsNameHazard(const std::string& path, bool driveAllowed) {
  std::string_view rest = path;
  if (driveAllowed && HasDriveRoot(path)) rest.remove_prefix(3);
  if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1]))
    return "it starts with \"\\\\\", which Windows reads as a network or device path";
  if (rest.find(':') != std::string_view::npos)
    return "it holds a colon, which Windows reads as a drive or an alternate data stream";
  std::string hazard;
  ForEachComponent(rest, [&](std::string_view c) {
    // The first hazard found is kept. An empty component has no last character to look at, and "."
    // and ".." would otherwise be refused for ending in a dot.
    if (!hazard.empty() || c.empty() || c == "." || c == "..") return;
    if (IsDeviceName(c))
      hazard = Quoted(c) + " names a device on Windows";
    else if (c.back() == '.' || c.back() == ' ')
      hazard = Quoted(c) + " ends in a dot or a space, which Windows drops from names";
  });
  return hazard;
}

std::string ExistingAncestor(const std::string& dir, const std::function<bool(const std::string&)>& exists,
                             TPathStyle style) {
  bool windows = style == TPathStyle::Windows;
  auto separator = [&](char c) { return c == '/' || (windows && c == '\\'); };
  std::string path = dir.empty() ? std::string(1, Separator(style)) : NativePath(dir, style);
  for (;;) {
    // The length of the root, which is never trimmed: 3 for "C:\", 1 for a leading separator, 0
    // for a relative path.
    std::size_t root = windows && HasDriveRoot(path) ? 3 : !path.empty() && separator(path[0]) ? 1 : 0;
    while (path.size() > root && separator(path.back())) path.pop_back();
    if (exists(path)) return path;
    // Steps back over the last name: "/a/b" is cut to "/a/", and the next pass trims that to "/a"
    // before asking exists again.
    std::size_t cut = path.size();
    while (cut > root && !separator(path[cut - 1])) --cut;
    if (cut == path.size()) return path;  // the root itself
    if (cut == 0) return ".";             // a relative path's first folder
    path.resize(cut);
    if (windows && root == 0 && path.size() == 2 && path[1] == ':') return path;  // "C:name": the drive's working folder
  }
}

std::uint32_t WindowsMode(const std::string& name, bool directory, bool readOnly) {
  std::uint32_t mode = 0644;
  if (directory) {
    mode = 0755;
  } else {
    auto dot = name.find_last_of('.');
    // A dot in a folder name does no harm: "a.exe/b" yields ".exe/b", which matches no program
    // extension.
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (const char* program : {".exe", ".com", ".bat", ".cmd"})
      if (EqualsIgnoringCase(extension, program)) mode = 0755;
  }
  // Clears the write bits of files, 0644 to 0444 and 0755 to 0555; a folder's read-only mark is
  // ignored.
  return readOnly && !directory ? mode & ~0222u : mode;
}

std::string CaseKey(const std::string& name) {
  std::string key = name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c >= 'a' && c <= 'z') {
      key[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < key.size()) {
      // U+00E0..U+00FE (but U+00F7, the division sign) are the small letters of U+00C0..U+00DE.
      unsigned char next = static_cast<unsigned char>(key[i + 1]);
      // The capital lies 0x20 lower in the second byte: C3 A9 becomes C3 89. C3 BF stays as it is,
      // because its capital, U+0178, is outside this range.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) key[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    }
  }
  return key;
}

}  // namespace arv
