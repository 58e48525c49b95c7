// The plain-text copy of the configuration that the keys are read from.
#pragma once

#include <string>

namespace arv::setup {

// The name of a copy at a path of the caller's choosing.
inline constexpr const char* kTempConfigName = "SETUP1.TMP";
// A copy of this run's own in the runtime directory is named "SETUP1-" + six
// characters + ".TMP".
inline constexpr const char* kRunCopyPrefix = "SETUP1-";
inline constexpr const char* kRunCopySuffix = ".TMP";

class TTempConfigFile {
 public:
  // A copy of this run's own in this user's runtime directory, under a name no
  // other installer uses, chosen when it is first written, so that two
  // installers started at once never read each other's values. When no
  // private runtime directory can be had, Write fails with the reason and
  // Delete does nothing.
  static TTempConfigFile ForCurrentUser();

  // The copy at path (tests, or a caller with a directory of its own).
  explicit TTempConfigFile(std::string path, int unusable_reason = 0)
      : FPath(std::move(path)), FUnusableReason(unusable_reason) {}

  // Where the copy is; for a copy of this run's own, empty until it is written.
  const std::string& Path() const { return FPath; }

  // Creates or truncates the file, mode 0600, never through a symbolic link
  // and never anything but a regular file, and writes text byte for byte.
  // Throws EFCreateError naming the file. From then until Delete, a SIGTERM,
  // SIGINT or SIGHUP that ends the process removes the copy too.
  void Write(const std::string& text);

  // Removes the file, and the folder when it was made for this run alone; a
  // missing file or any failure passes in silence.
  void Delete() const noexcept;

 private:
  TTempConfigFile() = default;
  std::string PathShown() const;

  std::string FDirectory;  // where a copy of this run's own is made; empty for a fixed path
  bool FOwnFolder = false;  // FDirectory was made for this run and goes with the copy
  std::string FPath;
  int FUnusableReason = 0;
};

}  // namespace arv::setup
