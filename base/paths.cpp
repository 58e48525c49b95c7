#include "paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "errors.h"
#include "format.h"

namespace arv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveRoot(std::string_view p) {
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSeparator(p[2]);
}

bool HasDotDotComponent(std::string_view p) {
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    if (end - start == 2 && p.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Appends path in Linux terms to out.
void AppendNative(std::string& out, std::string_view path) {
  if (HasDriveRoot(path)) path.remove_prefix(2);
  std::size_t at = out.size();
  out.append(path);
  for (std::size_t i = at; i < out.size(); ++i)
    if (out[i] == '\\') out[i] = '/';
}

}  // namespace

std::string NativePath(const std::string& path) {
  std::string out;
  AppendNative(out, path);
  return out;
}

std::string FileNamePart(const std::string& storedName) {
  auto cut = storedName.find_last_of("\\/:");
  return cut == std::string::npos ? storedName : storedName.substr(cut + 1);
}

void AssignTargetPath(std::string& target, const std::string& storedName, const std::string& restoreDir,
                      bool fullPath) {
  std::string_view used = storedName;
  if (!restoreDir.empty() && !fullPath) {
    auto cut = used.find_last_of("\\/:");
    if (cut != std::string_view::npos) used.remove_prefix(cut + 1);
  } else if (!restoreDir.empty()) {
    used = used.size() > 3 ? used.substr(3) : std::string_view();
  }
  if (HasDotDotComponent(used))
    throw EArchiveError("Refused archive entry \"" + storedName +
                        "\": its path leads out of the restore directory");
  target.assign(restoreDir);
  AppendNative(target, used);
}

std::string TargetPath(const std::string& storedName, const std::string& restoreDir, bool fullPath) {
  std::string target;
  AssignTargetPath(target, storedName, restoreDir, fullPath);
  return target;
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
