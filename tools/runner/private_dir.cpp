#include "private_dir.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace arv::runner {

namespace {

// Why base will not do, or empty when it will.
std::string Unsuitable(const std::string& base) {
  struct statvfs fs;
  if (::statvfs(base.c_str(), &fs) != 0) return std::strerror(errno);
  if (fs.f_flag & ST_NOEXEC) return "mounted noexec, programs cannot run from it";
  if (::access(base.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

TPrivateDir::TPrivateDir(const std::string& prefix) {
  std::vector<std::string> bases;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* v = std::getenv(name); v && *v) bases.emplace_back(v);
  bases.emplace_back("/tmp");
  std::string tried;
  for (const auto& base : bases) {
    std::string why = Unsuitable(base);
    if (why.empty()) {
      std::string name = base + "/" + prefix + "XXXXXX";
      if (::mkdtemp(name.data())) {
        path_ = name;
        return;
      }
      why = std::strerror(errno);
    }
    tried += "\n  " + base + ": " + why;
  }
  throw std::runtime_error("cannot make a private temporary folder; tried:" + tried);
}

TPrivateDir::~TPrivateDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec) std::fprintf(stderr, "warning: cannot remove %s: %s\n", path_.c_str(), ec.message().c_str());
}

}  // namespace arv::runner
