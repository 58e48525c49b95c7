// The configuration reader on arbitrary bytes as SETUPMN.ARV: inflation, the
// line buffer, the temporary copy and the four keys read back from it. Every
// input ends in values or an EBackupError, and the copy always holds exactly
// what the line buffer holds.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "config/profile_reader.h"
#include "config/setup_config.h"
#include "base/errors.h"

using namespace arv;
using namespace arv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string config = WorkRoot() + "/SETUPMN.ARV", copy = WorkRoot() + "/SETUP1.TMP";
  EmptyDirectory(WorkRoot());
  WriteBytes(config, data, size);
  setup::TLineBuffer memo;
  setup::TTempConfigFile temp(copy);
  try {
    setup::TSetupValues values = setup::LoadSetupValues(config, memo, temp);
    for (const std::string* v : {&values.App, &values.Dir, &values.Title, &values.Bk})
      if (v->size() > setup::kMaxProfileValue) Fail("a value longer than the profile service returns");
  } catch (const EBackupError&) {
  }
  TBytes written = ReadBytes(copy);
  if (std::string(written.begin(), written.end()) != memo.Text()) Fail("the copy differs from the line buffer");
  if (memo.Text().find('\0') != std::string::npos) Fail("a NUL byte got into the line buffer");
  // The keys read straight from arbitrary text, not only from inflated text.
  std::string raw(reinterpret_cast<const char*>(data), size);
  setup::ProfileString(raw, "Setup", "App", "");
  setup::ProfileString(raw, raw.substr(0, raw.size() / 2), raw.substr(raw.size() / 2), "d");
  return 0;
}
