// The file-system services the restore component needs, on top of the platform layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace arv {

// The stamp of the file at path, read from the entry itself (a symbolic link
// is not followed). Nothing when there is no such file or it is a directory.
// A file dated before 1980 exists like any other, with the earliest stamp
// (and one after 2107 with the latest), so that "no overwrite" never
// overwrites it and an archive dated 1970 is found.
std::optional<std::int32_t> FileAge(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Creates every missing directory of path; true when path is a directory
// afterwards. Otherwise failed and err (when given) name the directory that
// could not be made and why.
bool ForceDirectories(const std::string& path, std::string* failed = nullptr, platform::TErrorCode* err = nullptr);

// Makes the targets of one restore. Everything below the restore directory
// is made one name at a time inside the directory made or opened before it,
// so that no symbolic link on the way is ever followed: a link planted there,
// or swapped in while the restore runs, fails the file instead of leading it
// out of the restore directory. A target that does not lie in restoreDir (an
// empty restore directory, or a name a handler gave) is kept beneath the root
// of its own path in the same way.
//
// The directory a target lies beneath (the restore directory, or the root of
// a target's own path) is the user's choice: it is made when missing and
// opened by its name, links and all, once for the whole restore. Below it the
// directories are walked one name at a time for every file, so that a link
// swapped in between two files fails the second: a directory opened for an
// earlier file is used again only after a look at its name finds that very
// directory there, and is opened afresh (which refuses a link) otherwise.
class TTargets {
 public:
  // Makes every missing directory below the restore directory and a new
  // regular file at target in place of whatever stood there (a link, another
  // name of a file, a FIFO, a device, a running program). Throws
  // EFCreateError naming the directory or the file that could not be made.
  platform::TFileHandle Create(const std::string& target, const std::string& restoreDir);
  // Opens the target file made earlier for writing at its end, by the same
  // walk, and only if it is still that same file (identity); throws EFOpenError.
  platform::TFileHandle Reopen(const std::string& target, const std::string& restoreDir,
                               const platform::TFileIdentity& identity);

 private:
  struct TOpenDirectory {
    std::string name;
    platform::TFileHandle handle;
    platform::TFileIdentity identity;
  };

  // Where a target lies: the directory it must stay beneath, and the names below it.
  void Place(const std::string& target, const std::string& restoreDir);
  std::string Joined(std::size_t count) const;
  // The directory the target's file goes in, every directory on the way
  // opened one inside the other (with create, made when missing).
  const platform::TFileHandle& OpenDirectories(bool create);

  std::string anchor_;
  std::vector<std::string> names_;  // directories, then the file; kept so that their storage is used again
  std::size_t count_ = 0;
  std::string below_;       // the names joined again, for making a file in one step
  std::string openAnchor_;  // the anchor whose directory is open
  platform::TFileHandle anchorDir_;
  std::vector<TOpenDirectory> opened_;  // the directories below the anchor opened for the last target
};

// Sets the modification time of the open file to stamp; false when that failed.
bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp);

}  // namespace arv
