#include "paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "errors.h"
#include "format.h"

namespace arv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveRoot(const std::string& p) {
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSeparator(p[2]);
}

bool HasDotDotComponent(const std::string& p) {
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    if (p.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string NativePath(const std::string& path) {
  std::string out = HasDriveRoot(path) ? path.substr(2) : path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string FileNamePart(const std::string& storedName) {
  auto cut = storedName.find_last_of("\\/:");
  return cut == std::string::npos ? storedName : storedName.substr(cut + 1);
}

std::string TargetPath(const std::string& storedName, const std::string& restoreDir, bool fullPath) {
  std::string used;
  if (restoreDir.empty())
    used = storedName;
  else if (!fullPath)
    used = FileNamePart(storedName);
  else
    used = storedName.size() > 3 ? storedName.substr(3) : std::string();
  if (HasDotDotComponent(used))
    throw EArchiveError("Refused archive entry \"" + storedName +
                        "\": its path leads out of the restore directory");
  return restoreDir.empty() ? NativePath(used) : restoreDir + NativePath(used);
}

std::string DirectoryPart(const std::string& target) {
  auto slash = target.find_last_of('/');
  if (slash == std::string::npos) return {};
  // The separator stays where dropping it would change the meaning: the root, or a doubled "//".
  bool keep = slash == 0 || target[slash - 1] == '/';
  return target.substr(0, keep ? slash + 1 : slash);
}

std::string MarkerVolumeNumber(const std::string& markerName) {
  return markerName.substr(std::min(markerName.size(), format::kNextDisk.size()), format::kVolumeDigits);
}

std::string VolumeNumberText(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return digits;
}

std::string VolumePath(const std::string& path, const std::string& number) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "." + number;
  return path.substr(0, dot) + "." + number;
}

}  // namespace arv
