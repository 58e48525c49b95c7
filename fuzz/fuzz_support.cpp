/*
 * Gives the fuzz targets one work directory per process, helpers to fill, read, list and empty
 * directories, and a manifest builder that works in memory alone. WorkRoot makes the directory on
 * first use and removes it at normal exit; Fail aborts, which skips exit handlers, so a failed
 * check leaves the files in place. Emptying and listing both use lstat, so a symbolic link found
 * inside a tree is treated as an entry and not entered.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "base/errors.h"
#include "base/manifest_text.h"
#include "base/stream.h"

namespace arv::fuzz {

const std::string& WorkRoot() {
  // Kept alive past static destruction: the exit handler below still needs it.
  static const std::string& root = *new std::string([] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/arv-fuzz-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern then holds the finished path.
    if (!::mkdtemp(pattern.data())) Fail("cannot make a work directory: " + std::string(std::strerror(errno)));
    std::atexit([] {
      EmptyDirectory(WorkRoot());
      ::rmdir(WorkRoot().c_str());
    });
    return pattern;
  }());
  return root;
}

namespace {
// The entries of a directory, without "." and "..", read before anything in it changes.
std::vector<std::string> ListNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  // A missing directory lists as empty, which is why EmptyDirectory accepts one.
  if (!dir) return names;
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(dir);
  return names;
}
}  // namespace

void EmptyDirectory(const std::string& path) {
  for (const auto& name : ListNames(path)) {
    std::string child = path + "/" + name;
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0) continue;
    // The chmod comes first because a folder without owner rights could be neither listed nor
    // emptied, and rmdir would then fail.
    if (S_ISDIR(st.st_mode)) {
      ::chmod(child.c_str(), 0700);
      EmptyDirectory(child);
      ::rmdir(child.c_str());
    } else {
      ::unlink(child.c_str());
    }
  }
}

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir " + path + ": " + std::strerror(errno));
}

void WriteBytes(const std::string& path, const unsigned char* data, std::size_t size) {
  try {
    TFileStream(path, TFileMode::Create).Write(data, size);
  } catch (const EBackupError& e) {
    // Targets may catch EBackupError as a normal result, so a failure to prepare the input must
    // not leave as one.
    Fail(e.what());
  }
}

TBytes ReadBytes(const std::string& path) {
  // Not through TFileStream: its read-ahead buffer costs more than the small files read here.
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot open " + path);
  return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {
// relative is empty at the root and starts with a slash below it: a 5-byte file b in folder a
// gives "/a" = "dir" and "/a/b" = "file 5".
void Walk(const std::string& root, const std::string& relative, TTree& tree) {
  for (const auto& name : ListNames(root + relative)) {
    std::string child = relative + "/" + name;
    struct stat st;
    if (::lstat((root + child).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      tree[child] = "dir";
      Walk(root, child, tree);
    } else {
      // The size of a link is the length of the path it holds, not the size of its target.
      tree[child] = (S_ISLNK(st.st_mode) ? "link " : "file ") + std::to_string(st.st_size);
    }
  }
}
}  // namespace

TTree Snapshot(const std::string& root) {
  TTree tree;
  Walk(root, "", tree);
  return tree;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz check failed: %s\n", why.c_str());
  std::abort();
}

std::string ManifestOf(const std::vector<std::pair<std::string, TBytes>>& files, std::int32_t stamp) {
  std::vector<TManifestItem> items;
  std::set<std::string> folders;
  for (const auto& [path, bytes] : files) {
    // Each slash ends one folder, shortest first: "a/b/c.txt" gives "a", then "a/b", so parents
    // precede their contents. The set lists a folder shared by several files once. Paths must not
    // begin with a slash, which would add a folder with an empty name.
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (!folders.insert(path.substr(0, slash)).second) continue;
      items.push_back({TItemKind::Directory, 0755, stamp, 0, {}, {}, path.substr(0, slash)});
    }
    TDigest digest = DigestOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    items.push_back({TItemKind::File, 0644, stamp, static_cast<std::int64_t>(bytes.size()), digest, {}, path});
  }
  return FormatManifest(items);
}

}  // namespace arv::fuzz
