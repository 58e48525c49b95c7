// An environment variable set (or, with nullptr, removed) for the life of the
// object, and put back as it was after. POSIX only.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace arv::test {

#ifndef _WIN32
class TEnvSetting {
 public:
  TEnvSetting(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TEnvSetting() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TEnvSetting(const TEnvSetting&) = delete;
  TEnvSetting& operator=(const TEnvSetting&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};
#endif

}  // namespace arv::test
