// Writing the installer's configuration file: INI text in one zlib stream.
#pragma once

#include <string>
#include <vector>

namespace arv::pack {

// The configuration file for iniText: one zlib stream (RFC 1950), nothing around it.
std::vector<unsigned char> MakeConfigFile(const std::string& iniText);

// Writes MakeConfigFile(iniText) to path; throws arv::EFCreateError or arv::EWriteError.
void WriteConfigFile(const std::string& path, const std::string& iniText);

}  // namespace arv::pack
