// Failures that the restore component raises to its caller.
//
// Every failure is an EBackupError whose what() is the exact text the user
// sees; the subclasses only let a caller tell the kinds apart.
#pragma once

#include <stdexcept>
#include <string>

namespace arv {

class EBackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream ended before the bytes asked for were there: "Stream read error".
class EReadError : public EBackupError {
 public:
  EReadError();
};

// A write stored fewer bytes than it was given; the text names the file and the reason.
class EWriteError : public EBackupError {
 public:
  using EBackupError::EBackupError;
};

// "Cannot open file "%s". %s"
class EFOpenError : public EBackupError {
 public:
  EFOpenError(const std::string& path, int err);
  EFOpenError(const std::string& path, const std::string& reason);
};

// "Cannot create file "%s". %s"
class EFCreateError : public EBackupError {
 public:
  EFCreateError(const std::string& path, int err);
  EFCreateError(const std::string& path, const std::string& reason);
};

// "'%s' is not a valid integer value"
class EConvertError : public EBackupError {
 public:
  using EBackupError::EBackupError;
};

// "Invalid archive type", "Cannot read archive", "Unable to create directory",
// and the refusal of an entry whose path would leave the restore directory.
class EArchiveError : public EBackupError {
 public:
  using EBackupError::EBackupError;
};

}  // namespace arv
