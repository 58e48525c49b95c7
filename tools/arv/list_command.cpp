// arv list and arv test: read an archive through all its volumes without writing anything.
#include <cstdio>
#include <memory>

#include "command.h"
#include "restore/archive_check.h"
#include "restore/manifest.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/manifest_text.h"
#include "base/paths.h"
#include "base/file_services.h"
#include "base/printable.h"
#include "base/text_encoding.h"
#include "restore/archive_cursor.h"
#include "terminal.h"

namespace arv::cli {

namespace {

// On a terminal the user may fetch a missing volume; otherwise there is nobody to wait for.
bool AskAgain(const std::string& path) {
  if (!StdinIsTerminal()) return false;
  return AskForVolume(path, {});
}

// A failure to read the archive, said with the path it is about.
int Failed(const std::string& archive, const EBackupError& e) {
  std::string message = e.what();
  if (const auto* header = dynamic_cast<const ECannotReadArchive*>(&e))
    message = "Cannot read archive \"" + archive + "\": " + header->Reason();
  Say(message);
  return kExitFailure;
}

// True when there is a file to read at archive; otherwise it is said, and the
// command ends with the status of a missing archive, as extract's does.
bool ArchiveThere(const std::string& archive) {
  if (FileExists(archive) || DirectoryExists(archive)) return true;
  Say("no archive at " + archive);
  return false;
}

// What a restore passes over but a reader should hear of.
void Warn(const TArchiveInfo& info) {
  for (const auto& w : info.Warnings) Say("warning: " + w);
}

// A stored name as shown in every message and listing: Windows-1252 read as
// such, its "\\" separators as they stand.
std::string StoredNameText(const std::string& name) { return Printable(Windows1252ToUtf8(name)); }

void ListEntries(const TArchiveInfo& info) {
  std::printf("%12s  %-19s  %s\n", "Size", "Modified", "Name");
  for (const auto& e : info.Entries) {
    bool list = e.Name == format::kFileList;
    std::printf("%12lld  %-19s  %s%s%s\n", static_cast<long long>(e.Size), FormatStamp(e.Stamp).c_str(),
                StoredNameText(e.Name).c_str(), list ? "  (file-ID list)" : "",
                e.Parts > 1 ? ("  (" + std::to_string(e.Parts) + " volumes)").c_str() : "");
  }
}

// The packed tree as the manifest has it: every item with its kind and mode,
// by its exact path.
void ListManifest(const TCheckedArchive& archive) {
  std::printf("%-4s  %4s  %12s  %-19s  %s\n", "Kind", "Mode", "Size", "Modified", "Path");
  std::size_t file = 0;
  for (const auto& item : *archive.Manifest) {
    std::string path = Printable(ManifestPathText(item.Path));
    if (item.Kind == TItemKind::Link) path += " -> " + Printable(item.LinkTarget);
    if (item.Kind == TItemKind::HardLink) path += "  (hard link of " + Printable(ManifestPathText(item.LinkTarget)) + ")";
    if (item.Kind == TItemKind::File) {
      int parts = archive.Info.Entries[archive.FileEntries[file++]].Parts;
      if (parts > 1) path += "  (" + std::to_string(parts) + " volumes)";
    }
    std::printf("%-4s  %04o  %12lld  %-19s  %s\n", KindWord(item.Kind), item.Mode, static_cast<long long>(item.Size),
                FormatStamp(item.Stamp).c_str(), path.c_str());
  }
}

int List(const std::string& archive) {
  if (!ArchiveThere(archive)) return kExitIncomplete;
  try {
    TCheckedArchive checked = CheckArchive(archive, AskAgain);
    const TArchiveInfo& info = checked.Info;
    Warn(info);
    if (checked.Manifest)
      ListManifest(checked);
    else
      ListEntries(info);
    std::size_t files = 0;
    for (const auto& e : info.Entries) files += e.Name == format::kFileList ? 0 : 1;
    std::printf("%12lld  %zu file%s in %zu volume%s, title \"%s\"%s\n", static_cast<long long>(info.FileBytes()),
                files, files == 1 ? "" : "s", info.Volumes.size(), info.Volumes.size() == 1 ? "" : "s",
                Printable(Windows1252ToUtf8(info.Title)).c_str(), checked.Manifest ? ", with a manifest" : "");
    return kExitOk;
  } catch (const EMissingVolume& e) {
    // What the volumes there hold is still worth seeing.
    ListEntries(e.Partial());
    Say("the next volume is missing: " + e.Path() + "; the entries above are those of the volumes before it");
    return kExitIncomplete;
  } catch (const EBackupError& e) {
    return Failed(archive, e);
  }
}

int Test(const std::string& archive) {
  if (!ArchiveThere(archive)) return kExitIncomplete;
  try {
    TCheckedArchive checked = CheckArchive(archive, AskAgain);
    const TArchiveInfo& info = checked.Info;
    Warn(info);
    for (const auto& path : checked.Damaged)
      Say("damaged: \"" + ManifestPathText(path) + "\": its content does not match the archive's manifest");
    if (!checked.Damaged.empty()) return kExitIncomplete;
    if (info.FileBytes() != info.TotalSize) {
      Say("the header announces " + std::to_string(info.TotalSize) + " bytes but the files hold " +
          std::to_string(info.FileBytes()) + "; progress would be wrong");
      return kExitIncomplete;
    }
    std::printf("%s: OK, %zu entries, %lld bytes, %zu volume%s%s\n", Printable(archive).c_str(), info.Entries.size(),
                static_cast<long long>(info.FileBytes()), info.Volumes.size(), info.Volumes.size() == 1 ? "" : "s",
                checked.Manifest ? ", every digest of the manifest matches" : "");
    return kExitOk;
  } catch (const EMissingVolume& e) {
    Say("the next volume is missing: " + e.Path());
    return kExitIncomplete;
  } catch (const EBackupError& e) {
    return Failed(archive, e);
  }
}

// Adds a sub-command that reads one archive.
void AddArchiveCommand(CLI::App& app, int& status, const char* name, const char* help, int (*run)(const std::string&)) {
  auto archive = std::make_shared<std::string>();
  CLI::App* c = app.add_subcommand(name, help);
  c->add_option("ARCHIVE", *archive, "the archive's first volume (setup.arv)")->required();
  c->callback([archive, run, &status] { status = Guarded([&] { return run(*archive); }); });
}

}  // namespace

void AddListCommands(CLI::App& app, int& status) {
  AddArchiveCommand(app, status, "list",
                    "List an archive: with a manifest the packed tree (kind, mode, size, stamp, path), otherwise each "
                    "entry's stored name, size and stamp.",
                    List);
  AddArchiveCommand(app, status, "test",
                    "Check that every block of an archive decodes, that its sizes agree and, with a manifest, that "
                    "every file has the digest it was packed with; writing nothing.",
                    Test);
}

}  // namespace arv::cli
