// Writing the single-file installer (product-setup.run); its layout is in
// tools/runner/run_file.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace arv::cli {

// A folder of a fresh name beside path (path.XXXXXX), removed with its contents:
// where the installer folder is laid out when only the single file is kept.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& besides);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::filesystem::path& path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

struct TSingleFile {
  std::int64_t Runner = 0, Folder = 0, Product = 0, Total = 0;  // bytes
};

// Writes output from the runner program (copied stripped), the listed files of
// the installer folder (relative paths; setup.arv is not among them: the
// product archive goes in as it is, so that setup can read it in place) and
// the product archive. The file appears under its name only when complete,
// executable. Throws std::runtime_error or a pack failure; nothing is left
// behind then.
TSingleFile WriteSingleFile(const std::string& runner, const std::filesystem::path& folder,
                            const std::vector<std::string>& files, const std::string& productArchive,
                            const std::string& output);

}  // namespace arv::cli
