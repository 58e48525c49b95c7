// Where the install run reads the product's archive.
//
// Normally setup.arv beside the program. The single-file installer runs setup
// from a private folder and names, in the environment (kArchiveSectionVariable,
// base/section_stream.h), the stretch of its own file that holds the archive,
// so that a large product is read where it lies instead of being copied out
// first. Without the variable nothing changes.
#pragma once

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "base/platform.h"
#include "base/section_stream.h"
#include "restore/backup.h"
#include "restore/manifest.h"

namespace arv {

class TProductArchive {
 public:
  // The archive at archivePath, or the section the environment names, which
  // the component is set to read. A variable that names no section is a raised
  // EArchiveError that quotes it; a section that cannot be opened raises what
  // opening it raises.
  TProductArchive(TBackupFile& component, std::string archivePath);
  ~TProductArchive();  // the component is left reading no stream of ours
  TProductArchive(const TProductArchive&) = delete;
  TProductArchive& operator=(const TProductArchive&) = delete;

  // The manifest, read from wherever the archive is (see restore/manifest.h).
  std::optional<TArchiveManifest> ReadManifest();
  // The name to give the restore: the path, or ":STREAM" for a section.
  const std::string& Name() const { return FName; }

 private:
  TBackupFile& FComponent;
  std::string FName;
  std::unique_ptr<TSectionStream> FSection;
};

// The manifest of the archive at path, read on a thread of its own while the
// main window waits for the user. Take() gives what ReadManifest(path) gives
// at that moment: the early read when the file is still the one that was
// read (the same file, size and time), otherwise a read then.
class TManifestAhead {
 public:
  explicit TManifestAhead(std::string path);
  ~TManifestAhead() { Wait(); }
  TManifestAhead(const TManifestAhead&) = delete;
  TManifestAhead& operator=(const TManifestAhead&) = delete;

  // Throws what ReadManifest throws. Once only.
  std::optional<TArchiveManifest> Take();
  // Until the early read is done (Take waits by itself).
  void Wait();

 private:
  struct TRead {
    std::optional<platform::TEntryStatus> Before;  // the file as it stood when the read began
    std::optional<TArchiveManifest> Manifest;
    std::exception_ptr Failure;
  };
  static TRead ReadNow(const std::string& path);

  std::string FPath;
  std::future<TRead> FRead;
};

}  // namespace arv
