#include "pack/stored_name.h"

#include <cstdio>

#include "pack/pack_error.h"

namespace arv::pack {

namespace {

void Refuse(const std::string& component, const std::string& hostPath, const std::string& why) {
  throw EPackError("Cannot store \"" + hostPath + "\": its name part \"" + component + "\" " + why);
}

}  // namespace

void CheckHostComponent(const std::string& component, const std::string& hostPath) {
  if (component.empty() || component == "." || component == "..")
    Refuse(component, hostPath, "is not a file or folder name");
  for (unsigned char c : component) {
    if (c == '\\') Refuse(component, hostPath, "holds a backslash, which separates folders in stored names");
    if (c == ':') Refuse(component, hostPath, "holds a colon, which ends a drive prefix in stored names");
    if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      Refuse(component, hostPath, std::string("holds the control character ") + code +
                                      ", which file names on Windows cannot hold");
    }
  }
}

std::string StoredName(const std::vector<std::string>& components) {
  std::string name = "C:";
  for (const auto& component : components) name += "\\" + component;
  if (components.empty()) name += "\\";
  return name;
}

}  // namespace arv::pack
