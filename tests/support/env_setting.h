// An environment variable set (or, with nullptr, removed) for the life of the
// object, and put back as it was after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace arv::test {

class TEnvSetting {
 public:
  TEnvSetting(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    Set(name, value);
  }
  ~TEnvSetting() { Set(FName, FOld ? FOld->c_str() : nullptr); }
  TEnvSetting(const TEnvSetting&) = delete;
  TEnvSetting& operator=(const TEnvSetting&) = delete;

 private:
  static void Set(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");  // an empty value removes it
#else
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
#endif
  }

  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace arv::test
