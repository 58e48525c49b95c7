// Loading the installer's configuration: SETUPMN.ARV is inflated, carried
// through the line buffer into the temporary copy, and the four keys of
// section "Setup" are read back from that copy.
#pragma once

#include <string>

#include "config/line_buffer.h"
#include "config/temp_config_file.h"

namespace arv::setup {

inline constexpr const char* kConfigFileName = "SETUPMN.ARV";

struct TSetupValues {
  std::string App;
  std::string Dir;
  std::string Title;
  std::string Bk;
};

// Inflates ConfigPath into Memo1 and writes Memo1's text to Temp. Throws
// EFOpenError when ConfigPath cannot be opened as a regular file (missing,
// unreadable, a directory, a FIFO: Temp untouched); otherwise
// Temp is always written, with Memo1's earlier text when inflation failed, and
// then the inflation's failure ("Error") is thrown, unless creating Temp failed
// (EFCreateError), which is thrown instead.
void LoadConfiguration(const std::string& ConfigPath, TLineBuffer& Memo1, TTempConfigFile& Temp);

// The four keys of section "Setup" in the file at TempPath; absent ones are empty.
TSetupValues ReadSetupValues(const std::string& TempPath);

// Both of the above: what the main window does when it is first shown.
TSetupValues LoadSetupValues(const std::string& ConfigPath, TLineBuffer& Memo1, TTempConfigFile& Temp);

}  // namespace arv::setup
