/*
 * Walks a folder recursively into a map from relative path to one line of text, so that two trees
 * can be compared as two maps.
 */
#include "tree_snapshot.h"

#include <sys/stat.h>

#include "base/platform.h"
#include "temp_dir.h"

namespace arv::test {

namespace {

void Add(const std::string& root, const std::string& below, std::map<std::string, std::string>& seen) {
  platform::TErrorCode err = 0;
  for (const auto& name : platform::ListDirectory(root + below, err)) {
    std::string rel = below + "/" + name, path = root + rel;
    struct stat st;
    // An entry that cannot be examined, for instance because it has just vanished, is left out.
    if (::lstat(path.c_str(), &st) != 0) continue;
    // The mask keeps the setuid, setgid and sticky bits too; mode 0644 is written as 420.
    std::string what = std::to_string(st.st_mode & 07777) + " ";
    if (S_ISLNK(st.st_mode)) what += "link " + platform::ReadLink(path, err);
    else if (S_ISDIR(st.st_mode)) what += "dir";
    else what += "file " + ReadText(path);
    seen[rel] = what;
    // lstat describes a link itself, so a link to a folder is not entered and cannot cause a loop.
    if (S_ISDIR(st.st_mode)) Add(root, rel, seen);
  }
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  Add(root, "", seen);
  return seen;
}

// Cuts at the first space only: "420 file a b" gives "file a b".
std::string ContentOf(const std::string& line) { return line.substr(line.find(' ') + 1); }

}  // namespace arv::test
