// Reading keys of an INI file the way the Windows profile-string service
// does for the cases the installer meets.
#pragma once

#include <cstddef>
#include <string>

namespace arv::setup {

// A value longer than this is cut: the service reads into 2,048 characters
// including the terminator.
inline constexpr std::size_t kMaxProfileValue = 2047;

// The value of Key in Section of Text, or Default when either is missing.
// Section and key names match without regard to letter case; blanks around
// names and values are dropped; a value in matching double or single quotes
// loses them; lines starting with ';' are comments; the first matching section
// and, inside it, the first matching key count.
std::string ProfileString(const std::string& Text, const std::string& Section, const std::string& Key,
                          const std::string& Default);

// An INI file bound to a path. Binding only records the path: every read
// opens the file afresh, and a missing file gives the default.
class TIniFile {
 public:
  explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}
  const std::string& FileName() const { return FFileName; }
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;

 private:
  std::string FFileName;
};

}  // namespace arv::setup
