/*
 * Chooses between a section named by the environment and the given path, and ties the component to
 * that section for this object's lifetime.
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
  // FSection is destroyed after this body, so the component has to let go of its raw pointer
  // first.
  if (FSection) FComponent.SetSourceStream(nullptr);
}

std::optional<TArchiveManifest> TProductArchive::ReadManifest() {
  if (!FSection) return arv::ReadManifest(FName);
  FSection->Seek(0, TSeekOrigin::Beginning);
  auto manifest = arv::ReadManifest(*FSection);
  // The component holds this same stream, so the position moved by the manifest read is put back.
  FSection->Seek(0, TSeekOrigin::Beginning);
  return manifest;
}

}  // namespace arv
