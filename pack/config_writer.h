// Writing the installer's configuration file: INI text in one zlib stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"

namespace arv::pack {

// The keys of section "Setup"; a key left empty is not written.
struct TSetupKeys {
  std::optional<std::string> App, Dir, Title, Bk;  // Bk "none" is not written either
};

// The INI text of a configuration: "[Setup]" and one CR LF line per key.
std::string SetupIniText(const TSetupKeys& keys);

// Text for the file, which is Windows-1252 like every text of the installer's
// files: text that is valid UTF-8 (what arguments and files on Linux are) is
// converted, a character the code page cannot hold becoming "?" with Exact
// false; other text is taken to be Windows-1252 already and kept as it is.
TWindows1252 ConfigFileText(std::string_view text);

// The configuration file for iniText: one zlib stream (RFC 1950), nothing around it.
std::vector<unsigned char> MakeConfigFile(const std::string& iniText);

// Writes MakeConfigFile(iniText) to path; throws arv::EFCreateError or arv::EWriteError.
void WriteConfigFile(const std::string& path, const std::string& iniText);

}  // namespace arv::pack
