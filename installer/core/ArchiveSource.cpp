#include "installer/core/ArchiveSource.h"

#include <cstdlib>

#include "base/errors.h"

namespace arv {

TProductArchive::TProductArchive(TBackupFile& component, std::string archivePath)
    : component_(component), name_(std::move(archivePath)) {
  const char* named = std::getenv(kArchiveSectionVariable);
  if (!named || !*named) return;
  TSection where;
  try {
    where = ParseSection(named);
  } catch (const EArchiveError& e) {
    throw EArchiveError(std::string(kArchiveSectionVariable) + "=" + e.what());
  }
  section_ = std::make_unique<TSectionStream>(where);
  name_ = ":STREAM";
  component_.SetSourceStream(section_.get());
}

TProductArchive::~TProductArchive() {
  if (section_) component_.SetSourceStream(nullptr);
}

std::optional<TArchiveManifest> TProductArchive::ReadManifest() {
  if (!section_) return arv::ReadManifest(name_);
  section_->Seek(0, TSeekOrigin::Beginning);
  auto manifest = arv::ReadManifest(*section_);
  section_->Seek(0, TSeekOrigin::Beginning);
  return manifest;
}

}  // namespace arv
