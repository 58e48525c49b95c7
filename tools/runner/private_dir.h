// The private folder the single-file installer unpacks into.
#pragma once

#include <string>

namespace arv::runner {

// A folder of a fresh name that only this user can enter (mkdtemp: mode 0700),
// removed with everything in it when the object goes. It is made under the
// first of $XDG_RUNTIME_DIR, $TMPDIR and /tmp that is a writable folder on a
// file system that lets programs run and that nobody else can change: every
// folder from the root down to it belongs to root or to this user and is
// writable by nobody else, or has the sticky bit (as /tmp has). So a user's
// runtime directory or temporary folder is passed over when root runs the
// installer, and so is a shared folder without the sticky bit. The runtime
// directory comes first because it is the user's own and is emptied at
// logout even when the runner is killed outright.
class TPrivateDir {
 public:
  // Throws std::runtime_error naming the folders tried and why none would do.
  explicit TPrivateDir(const std::string& prefix);
  ~TPrivateDir();
  TPrivateDir(const TPrivateDir&) = delete;
  TPrivateDir& operator=(const TPrivateDir&) = delete;

  const std::string& path() const { return FPath; }

 private:
  std::string FPath;
};

}  // namespace arv::runner
