// arv make-installer: lays out a ready installer folder: the setup program,
// its configuration, the archive and its volumes, and the background picture.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/platform.h"
#include "command.h"
#include "pack/config_writer.h"
#include "pack/file_collector.h"
#include "packing.h"
#include "base/errors.h"
#include "terminal.h"

namespace arv::cli {

namespace {

namespace fs = std::filesystem;

// The setup program: --setup, else the one beside arv, else the one this arv was built with.
std::string FindSetup(const std::string& given) {
  if (!given.empty()) return given;
  fs::path self = platform::ExecutablePath();
  if (!self.empty() && fs::is_regular_file(self.parent_path() / "setup")) return (self.parent_path() / "setup").string();
#ifdef ARV_SETUP_PATH
  if (fs::is_regular_file(ARV_SETUP_PATH)) return ARV_SETUP_PATH;
#endif
  throw std::runtime_error("cannot find the setup program; name it with --setup PATH");
}

void CheckBitmap(const std::string& path) {
  char magic[2] = {};
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::size_t got = std::fread(magic, 1, 2, f);
    std::fclose(f);
    if (got == 2 && magic[0] == 'B' && magic[1] == 'M') return;
    throw std::runtime_error(path + " is not a Windows bitmap (BMP) file");
  }
  throw std::runtime_error("cannot read " + path);
}

// Volumes of an earlier layout would be taken for this archive's.
void RemoveStaleVolumes(const fs::path& out) {
  for (const auto& entry : fs::directory_iterator(out)) {
    std::string name = entry.path().filename().string();
    if (name.size() == 9 && name.starts_with("setup.") && std::isdigit(static_cast<unsigned char>(name[6])) &&
        std::isdigit(static_cast<unsigned char>(name[7])) && std::isdigit(static_cast<unsigned char>(name[8])))
      fs::remove(entry.path());
  }
}

struct TLayout {
  std::string appDir, outDir, app, title, dir, bk, picture, setup;
  std::int64_t maxSize = 0;
  TCompressionLevel level = TCompressionLevel::clMax;
  bool noManifest = false;
};

int MakeInstaller(const TLayout& l) {
  std::string setup = FindSetup(l.setup);
  std::string bk = !l.bk.empty() ? l.bk : (l.picture.empty() ? "Grad" : "Bmp");
  if (bk == "Bmp" && l.picture.empty()) throw std::runtime_error("--bk Bmp needs --picture FILE.bmp");
  if (!l.picture.empty()) CheckBitmap(l.picture);
  for (const std::string* v : {&l.app, &l.title, &l.dir})
    if (v->find_first_of("\r\n") != std::string::npos) throw std::runtime_error("a value must not contain a line break");

  pack::TPackOptions options;
  options.Title = ArchiveTitle(l.app);
  options.Level = l.level;
  options.SaveFileID = !l.noManifest;
  options.MaxSize = l.maxSize;
  fs::path out(l.outDir);
  fs::create_directories(out);
  RemoveStaleVolumes(out);
  fs::copy_file(setup, out / "setup", fs::copy_options::overwrite_existing);
  fs::permissions(out / "setup", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  std::string dir = !l.dir.empty() ? l.dir : "/opt/" + fs::path(l.appDir).filename().string();
  auto config = pack::ConfigFileText(pack::SetupIniText({l.app, dir, l.title, bk}));
  if (!config.Exact) Warn("characters of --app, --title or --dir that Windows-1252 cannot hold are shown as \"?\"");
  pack::WriteConfigFile((out / "SETUPMN.ARV").string(), config.Bytes);
  if (!l.picture.empty()) fs::copy_file(l.picture, out / "setup.bmp", fs::copy_options::overwrite_existing);
  else fs::remove(out / "setup.bmp");

  auto volumes =
      PackItems(pack::CollectFolderContents(l.appDir, Warn), (out / "setup.arv").string(), options, true).volumes;
  std::printf("%s: setup, SETUPMN.ARV, %zu archive volume%s%s; start it with %s/setup\n", l.outDir.c_str(),
              volumes.size(), volumes.size() == 1 ? "" : "s", l.picture.empty() ? "" : ", setup.bmp",
              l.outDir.c_str());
  return kExitOk;
}

}  // namespace

void AddMakeInstallerCommand(CLI::App& app, int& status) {
  auto l = std::make_shared<TLayout>();
  CLI::App* c = app.add_subcommand("make-installer",
                                   "Lay out a ready installer folder: the setup program, SETUPMN.ARV, setup.arv (and its "
                                   "volumes) and setup.bmp.");
  c->add_option("APPDIR", l->appDir, "the folder to install")->required()->check(CLI::ExistingDirectory);
  c->add_option("OUTDIR", l->outDir, "the installer folder to make")->required();
  c->add_option("--app", l->app, "the application's name, shown by the installer")->required();
  c->add_option("--title", l->title, "the installer's window title")->required();
  c->add_option("--dir", l->dir, "the directory the installer proposes (default /opt/APPDIR's name)");
  c->add_option("--bk", l->bk, "background: Grad, Bmp or none (default Grad, or Bmp with --picture)")
      ->check(CLI::IsMember({"Grad", "Bmp", "none"}));
  c->add_option("--picture", l->picture, "a Windows bitmap shown as the background")->check(CLI::ExistingFile);
  AddMaxSizeOption(*c, l->maxSize, "cut the archive into volumes of at most SIZE bytes (k, M, G in 1024s)");
  AddLevelOption(*c, l->level);
  c->add_option("--setup", l->setup, "the setup program to copy (default: the one built with arv)");
  c->add_flag("--no-manifest", l->noManifest,
              "write a plain archive: no manifest, so the installer puts every file straight into the chosen "
              "directory by its name alone, and drops folders, links and permission bits");
  c->callback([l, &status] { status = Guarded([&] { return MakeInstaller(*l); }); });
}

}  // namespace arv::cli
