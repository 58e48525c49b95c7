// arv list and arv test: read an archive through all its volumes without writing anything.
#include <cstdio>
#include <memory>

#include "command.h"
#include "restore/archive_reader.h"
#include "base/errors.h"
#include "base/format.h"
#include "terminal.h"

namespace arv::cli {

namespace {

// On a terminal the user may fetch a missing volume; otherwise there is nobody to wait for.
bool AskAgain(const std::string& path) {
  if (!StdinIsTerminal()) return false;
  return AskForVolume(path, 0);
}

int List(const std::string& archive) {
  try {
    TArchiveInfo info = ReadArchive(archive, AskAgain);
    std::printf("%12s  %-19s  %s\n", "Size", "Modified", "Name");
    int files = 0;
    for (const auto& e : info.Entries) {
      bool list = e.Name == format::kFileList;
      files += list ? 0 : 1;
      std::printf("%12lld  %-19s  %s%s%s\n", static_cast<long long>(e.Size), FormatStamp(e.Stamp).c_str(),
                  e.Name.c_str(), list ? "  (file-ID list)" : "",
                  e.Parts > 1 ? ("  (" + std::to_string(e.Parts) + " volumes)").c_str() : "");
    }
    std::printf("%12lld  %d file%s in %zu volume%s, title \"%s\"\n", static_cast<long long>(info.FileBytes()),
                files, files == 1 ? "" : "s", info.Volumes.size(), info.Volumes.size() == 1 ? "" : "s",
                info.Title.c_str());
    return kExitOk;
  } catch (const EBackupError& e) {
    std::fprintf(stderr, "arv: %s\n", e.what());
    return kExitFailure;
  }
}

int Test(const std::string& archive) {
  try {
    TArchiveInfo info = ReadArchive(archive, AskAgain);
    if (info.FileBytes() != info.TotalSize) {
      std::fprintf(stderr, "arv: the header announces %d bytes but the files hold %lld; progress would be wrong\n",
                   info.TotalSize, static_cast<long long>(info.FileBytes()));
      return kExitIncomplete;
    }
    std::printf("%s: OK, %zu entries, %lld bytes, %zu volume%s\n", archive.c_str(), info.Entries.size(),
                static_cast<long long>(info.FileBytes()), info.Volumes.size(), info.Volumes.size() == 1 ? "" : "s");
    return kExitOk;
  } catch (const EBackupError& e) {
    std::fprintf(stderr, "arv: %s\n", e.what());
    return kExitFailure;
  }
}

// Adds a sub-command that reads one archive.
void AddArchiveCommand(CLI::App& app, int& status, const char* name, const char* help, int (*run)(const std::string&)) {
  auto archive = std::make_shared<std::string>();
  CLI::App* c = app.add_subcommand(name, help);
  c->add_option("ARCHIVE", *archive, "the archive's first volume (setup.arv)")->required();
  c->callback([archive, run, &status] { status = run(*archive); });
}

}  // namespace

void AddListCommands(CLI::App& app, int& status) {
  AddArchiveCommand(app, status, "list", "List the entries of an archive: stored name, size and stamp.", List);
  AddArchiveCommand(app, status, "test",
                    "Check that every block of an archive decodes and that its sizes agree, writing nothing.", Test);
}

}  // namespace arv::cli
