/*
 * Restores from the archive path, or from a section stream lent to the component for one call when
 * the variable is set and not empty.
 */
#include "installer/ArchiveSource.h"

#include <cstdlib>

#include "base/errors.h"
#include "base/section_stream.h"

namespace arv {

bool RestoreProduct(TBackupFile& component, const std::string& archivePath, const std::string& dir) {
  const char* named = std::getenv(kArchiveSectionVariable);
  if (!named || !*named) return component.Restore(archivePath, dir);
  TSection where;
  try {
    where = ParseSection(named);
  } catch (const EArchiveError& e) {
    throw EArchiveError(std::string(kArchiveSectionVariable) + "=" + e.what());
  }
  TSectionStream section(where);
  // Declared after the stream, so the component lets go of it before it is destroyed, even when
  // Restore throws.
  struct TDetach {
    TBackupFile& c;
    ~TDetach() { c.SetSourceStream(nullptr); }
  } detach{component};
  component.SetSourceStream(&section);
  return component.Restore(":STREAM", dir);
}

}  // namespace arv
