// Writing the installer's configuration file: INI text in one zlib stream.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace arv::pack {

// The keys of section "Setup"; a key left empty is not written.
struct TSetupKeys {
  std::optional<std::string> App, Dir, Title, Bk;  // Bk "none" is not written either
};

// The INI text of a configuration: "[Setup]" and one CR LF line per key.
std::string SetupIniText(const TSetupKeys& keys);

// The configuration file for iniText: one zlib stream (RFC 1950), nothing around it.
std::vector<unsigned char> MakeConfigFile(const std::string& iniText);

// Writes MakeConfigFile(iniText) to path; throws arv::EFCreateError or arv::EWriteError.
void WriteConfigFile(const std::string& path, const std::string& iniText);

}  // namespace arv::pack
