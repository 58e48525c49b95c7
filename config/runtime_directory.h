// The per-user runtime directory, found the way Qt's
// QStandardPaths::RuntimeLocation finds it on Linux, without Qt.
#pragma once

#include <string>

namespace arv::setup {

struct TRuntimeDirectory {
  std::string Path;  // the directory, or the one that was tried when error is set
  int Error = 0;     // errno-style reason why no private directory could be had
  // A directory made for this run alone, which goes when its last file goes.
  bool OwnFolder = false;
};

// $XDG_RUNTIME_DIR when it names a directory owned by this user that no one
// else can write to; otherwise $TMPDIR (or /tmp) + "/runtime-" + the user
// name, made with mode 0700 when missing and accepted only when it is a real
// directory, not a symbolic link, owned by this user and writable by no one
// else. The mode of a directory found is never changed: a runtime directory
// someone opened up stays as it is, and is not used. When that name is taken
// by something else (another user may have made it first in a shared
// temporary directory), a fresh directory of this run's own, made by mkdtemp
// beside it.
TRuntimeDirectory RuntimeDirectory();

}  // namespace arv::setup
