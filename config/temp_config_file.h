// The plain-text copy of the configuration that the keys are read from: one
// fixed path per user, used alike for writing, reading and deleting.
#pragma once

#include <string>

namespace arv::setup {

inline constexpr const char* kTempConfigName = "SETUP1.TMP";

class TTempConfigFile {
 public:
  // The copy in this user's runtime directory. When no private runtime
  // directory can be had, Write fails with the reason and Delete does nothing.
  static TTempConfigFile ForCurrentUser();

  // The copy at path (tests, or a caller with a directory of its own).
  explicit TTempConfigFile(std::string path, int unusable_reason = 0)
      : path_(std::move(path)), unusable_reason_(unusable_reason) {}

  const std::string& Path() const { return path_; }

  // Creates or truncates the file, mode 0600, never through a symbolic link,
  // and writes text byte for byte. Throws EFCreateError naming the file.
  void Write(const std::string& text) const;

  // Removes the file; a missing file or any failure passes in silence.
  void Delete() const noexcept;

 private:
  std::string path_;
  int unusable_reason_;
};

}  // namespace arv::setup
