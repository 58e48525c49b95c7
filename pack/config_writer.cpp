/*
 * Builds the configuration's INI text, converts text to its code page, and compresses the INI text
 * into the bytes of the file. The steps are separate functions that share no state, so the caller
 * chains them; only WriteConfigFile touches the disk.
 */
#include "pack/config_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "base/stream.h"

namespace arv::pack {

std::vector<unsigned char> MakeConfigFile(const std::string& iniText) {
  // The worst-case length for this input, so compress2 cannot run out of room; it then sets size
  // to the real length, to which out is cut.
  uLongf size = compressBound(iniText.size());
  std::vector<unsigned char> out(size);
  int rc = compress2(out.data(), &size, reinterpret_cast<const Bytef*>(iniText.data()), iniText.size(),
                     Z_BEST_COMPRESSION);
  if (rc != Z_OK) throw std::runtime_error("zlib could not compress the configuration");
  out.resize(size);
  return out;
}

std::string SetupIniText(const TSetupKeys& keys) {
  std::string text = "[Setup]\r\n";
  auto line = [&](const char* key, const std::optional<std::string>& value) {
    if (value) text += std::string(key) + "=" + *value + "\r\n";
  };
  line("App", keys.App);
  line("Dir", keys.Dir);
  line("Title", keys.Title);
  // An absent Bk also differs from "none" and gets here, but line() then writes nothing for it.
  if (keys.Bk != "none") line("Bk", keys.Bk);
  return text;
}

TWindows1252 ConfigFileText(std::string_view text) {
  if (!IsValidUtf8(text)) return {std::string(text), true};
  return Utf8ToWindows1252(text);
}

void WriteConfigFile(const std::string& path, const std::string& iniText) {
  auto bytes = MakeConfigFile(iniText);
  // Compressed before the file is opened, so a zlib failure leaves the path untouched.
  TFileStream file(path, TFileMode::Create);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace arv::pack
