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
}

std::string StandInReason(const std::string& component) {
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
  for (unsigned char c : component) {
    if (c == '\\') return "a backslash, which separates folders in stored names";
    if (c == ':') return "a colon, which ends a drive prefix in stored names";
    if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return std::string("the control character ") + code + ", which file names on Windows cannot hold";
    }
  }
  return {};
}

std::string StoredComponent(const std::string& component) {
  std::string stored = component;
  // One character for one, so the length stays; a:b and a_b both come out as a_b.
  for (char& c : stored)
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return stored;
}

std::string StoredName(const std::vector<std::string>& components) {
  std::string name = "C:";
  for (const auto& component : components) name += "\\" + StoredComponent(component);
  if (components.empty()) name += "\\";
  return name;
}

}  // namespace arv::pack
