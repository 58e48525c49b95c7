/*
 * Unpacks the configuration into memory, passes it through the line buffer into a temporary file
 * and reads the values back from there, so loading has to come before reading.
 */
#include "config/setup_config.h"

#include <exception>
#include <memory>

#include "config/profile_reader.h"
#include "config/unpack_stream.h"
#include "base/stream.h"

namespace arv::setup {

void LoadConfiguration(const std::string& ConfigPath, TLineBuffer& Memo1, TTempConfigFile& Temp) {
  auto source = std::make_unique<TFileStream>(ConfigPath, TFileMode::OpenReadRegular);
  auto memory = std::make_unique<TMemoryStream>();
  std::exception_ptr failure;
  try {
    UnpackStream(*source, *memory);
    // LoadFromStream starts at the current position, hence the rewind.
    memory->Seek(0, TSeekOrigin::Beginning);
    Memo1.LoadFromStream(*memory);
  } catch (...) {
    // Held until Temp is written; an exception from that write leaves first and replaces this one.
    failure = std::current_exception();
  }
  source.reset();
  memory.reset();
  Temp.Write(Memo1.Text());
  if (failure) std::rethrow_exception(failure);
}

TSetupValues ReadSetupValues(const std::string& TempPath) {
  TIniFile ini(TempPath);
  // The values must follow the field order of TSetupValues.
  return {ini.ReadString("Setup", "App", ""), ini.ReadString("Setup", "Dir", ""),
          ini.ReadString("Setup", "Title", ""), ini.ReadString("Setup", "Bk", "")};
}

TSetupValues LoadSetupValues(const std::string& ConfigPath, TLineBuffer& Memo1, TTempConfigFile& Temp) {
  LoadConfiguration(ConfigPath, Memo1, Temp);
  return ReadSetupValues(Temp.Path());
}

}  // namespace arv::setup
