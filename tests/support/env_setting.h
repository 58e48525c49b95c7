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
  TEnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TEnvSetting() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  TEnvSetting(const TEnvSetting&) = delete;
  TEnvSetting& operator=(const TEnvSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};
#endif

}  // namespace arv::test
