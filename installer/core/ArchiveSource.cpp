/*
 * Chooses where the product's archive is read from and obtains its manifest. A section named in
 * the environment becomes a stream lent to the component; otherwise the path serves. The early
 * read runs on another thread, and its result is kept only if the file's status is unchanged.
 */
#include "installer/core/ArchiveSource.h"

#include <cstdlib>

#include "base/errors.h"

namespace arv {

TProductArchive::TProductArchive(TBackupFile& component, std::string archivePath)
    : FComponent(component), FName(std::move(archivePath)) {
  const char* named = std::getenv(kArchiveSectionVariable);
  if (!named || !*named) return;
  TSection where;
  try {
    where = ParseSection(named);
  } catch (const EArchiveError& e) {
    throw EArchiveError(std::string(kArchiveSectionVariable) + "=" + e.what());
  }
  FSection = std::make_unique<TSectionStream>(where);
  FName = ":STREAM";
  FComponent.SetSourceStream(FSection.get());
}

TProductArchive::~TProductArchive() {
  // Runs before the members are destroyed, so the component lets go while the stream still exists.
  if (FSection) FComponent.SetSourceStream(nullptr);
}

std::optional<TArchiveManifest> TProductArchive::ReadManifest() {
  if (!FSection) return arv::ReadManifest(FName);
  FSection->Seek(0, TSeekOrigin::Beginning);
  auto manifest = arv::ReadManifest(*FSection);
  FSection->Seek(0, TSeekOrigin::Beginning);
  return manifest;
}

namespace {

bool SameFile(const std::optional<platform::TEntryStatus>& a, const std::optional<platform::TEntryStatus>& b) {
  if (!a || !b) return !a && !b;
  return a->Kind == b->Kind && a->Size == b->Size && a->Modified() == b->Modified() && a->Device == b->Device &&
         a->Node == b->Node;
}

}  // namespace

TManifestAhead::TManifestAhead(std::string path)
    : FPath(std::move(path)), FRead(std::async(std::launch::async, ReadNow, FPath)) {}

TManifestAhead::TRead TManifestAhead::ReadNow(const std::string& path) {
  TRead read;
  // Taken before the read, so that a file replaced during it fails the comparison in Take.
  read.Before = platform::EntryStatus(path, true);
  try {
    read.Manifest = ReadManifest(path);
  } catch (...) {
    read.Failure = std::current_exception();
  }
  return read;
}

void TManifestAhead::Wait() {
  // After Take the future is no longer valid and must not be waited on.
  if (FRead.valid()) FRead.wait();
}

std::optional<TArchiveManifest> TManifestAhead::Take() {
  TRead read = FRead.get();
  // Compared before the rethrow, so a failure from a file since changed gives way to a new read.
  if (!SameFile(read.Before, platform::EntryStatus(FPath, true))) return ReadManifest(FPath);
  if (read.Failure) std::rethrow_exception(read.Failure);
  return std::move(read.Manifest);
}

}  // namespace arv
