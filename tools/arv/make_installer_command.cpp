// arv make-installer: lays out a ready installer folder: the setup program
// with the libraries it needs, its configuration, the archive and its volumes,
// and the background picture; and, when asked, one file holding all of it.
// With --windows the folder is for Windows: setup.exe is one file and needs
// nothing beside it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/errors.h"
#include "base/paths.h"
#include "base/platform.h"
#include "command.h"
#include "pack/config_writer.h"
#include "pack/file_collector.h"
#include "packing.h"
#include "terminal.h"
#ifdef ARV_SELF_CONTAINED
#include "installer_bundle.h"
#include "single_file.h"
#endif

namespace arv::cli {

namespace {

namespace fs = std::filesystem;

// A program make-installer copies: the one given, else the one beside arv, else
// the one an installed arv keeps in ../libexec/arv, else the one built with arv.
std::string FindProgram(const std::string& name, const std::string& given, const std::string& built) {
  if (!given.empty()) return given;
  fs::path self = platform::ExecutablePath();
  if (!self.empty()) {
    for (const fs::path& p : {self.parent_path() / name, self.parent_path().parent_path() / "libexec/arv" / name})
      if (fs::is_regular_file(p)) return p.string();
  }
  if (!built.empty() && fs::is_regular_file(built)) return built;
  throw std::runtime_error("cannot find the " + name + " program" +
                           (name.starts_with("setup") ? "; name it with --setup PATH" : ""));
}

#ifdef _WIN32
constexpr bool kWindowsLayout = true;  // arv on Windows lays out folders for Windows
#else
constexpr bool kWindowsLayout = false;
#endif

#ifdef ARV_SETUP_PATH
constexpr const char* kBuiltSetup = ARV_SETUP_PATH;
#else
constexpr const char* kBuiltSetup = "";  // built without the installer
#endif

std::string Size(std::int64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
  return text;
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

// A volume after the first: "setup." and three digits.
bool IsVolumeName(const std::string& name) { return IsContinuationVolume(name, "setup.arv"); }

// Volumes of an earlier layout would be taken for this archive's.
#ifndef ARV_SELF_CONTAINED
void RemoveStaleVolumes(const fs::path& out) {
  for (const auto& entry : fs::directory_iterator(out))
    if (IsVolumeName(entry.path().filename().string())) fs::remove(entry.path());
}
#endif

// Copies from over to, replacing a file of an earlier layout. Removed first:
// the C++ library of mingw-w64 refuses to copy over an existing file even when
// told to ("File exists").
void ReplaceFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::equivalent(from, to, ec)) return;  // the very file: it stays
  fs::remove(to);
  fs::copy_file(from, to);
}

struct TLayout {
  std::string AppDir, OutDir, App, Title, Dir, Bk, Picture, Setup, SingleFile, WindowsSetup;
  std::int64_t MaxSize = 0;
  TCompressionLevel Level = TCompressionLevel::clMax;
  int Threads = 0;
  bool NoManifest = false, SystemLibraries = false;
};

// Puts setup into out and, unless the machine's own libraries are to serve it,
// the runtime it needs beside it. Returns the files added; summary says what they are.
std::vector<std::string> PlaceSetup(const std::string& setup, const fs::path& out, bool systemLibraries,
                                    std::string& summary) {
#ifdef ARV_SELF_CONTAINED
  RemoveRuntime(out);
  CopyStripped(setup, out / "setup");
  std::vector<std::string> files = {"setup"};
  if (systemLibraries) {
    summary = " (it uses the machine's Qt)";
    return files;
  }
  TRuntimeBundle bundle = BundleRuntime(out);
  files.insert(files.end(), bundle.Files.begin(), bundle.Files.end());
  summary = ", " + std::to_string(bundle.Libraries) + " libraries and " + std::to_string(bundle.Plugins) +
            " Qt plugins";
  return files;
#else
  // Bundling reads and patches ELF files: a Linux matter.
  (void)systemLibraries;
  ReplaceFile(setup, out / "setup");
  fs::permissions(out / "setup", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  summary.clear();
  return {"setup"};
#endif
}

// setup.exe, linked statically, goes in as it is.
std::vector<std::string> PlaceWindowsSetup(const std::string& setup, const fs::path& out) {
  ReplaceFile(setup, out / "setup.exe");
  return {"setup.exe"};
}

fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(fs::absolute(p), ec);
  return (ec ? fs::absolute(p).lexically_normal() : r.lexically_normal());
}

bool SamePath(const fs::path& a, const fs::path& b) {
  fs::path x = Resolved(a), y = Resolved(b);
  if (x.filename().empty()) x = x.parent_path();
  if (y.filename().empty()) y = y.parent_path();
  return x == y;
}

// Whether a and b are one path, or one lies inside the other; both need not exist.
bool Overlap(const fs::path& a, const fs::path& b) {
  fs::path x = Resolved(a), y = Resolved(b);
  auto within = [](const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
      if (o->empty()) continue;
      else if (i == inner.end() || *i != *o) return false;
    return true;
  };
  return within(x, y) || within(y, x);
}

// Every argument is checked before anything is written, so that a wrong one
// leaves the outputs as they were.
void CheckOutputs(const TLayout& l) {
  std::error_code ec;
  if (!l.OutDir.empty()) {
    if (fs::exists(l.OutDir, ec) && !fs::is_directory(l.OutDir, ec))
      throw std::runtime_error("OUTDIR " + l.OutDir + " is there and is not a folder");
    if (Overlap(l.OutDir, l.AppDir))
      throw std::runtime_error("OUTDIR " + l.OutDir + " and APPDIR " + l.AppDir +
                               " overlap: the installer would pack itself; name a folder outside APPDIR");
  }
  if (l.SingleFile.empty()) return;
  if (fs::is_directory(l.SingleFile, ec))
    throw std::runtime_error("--single-file " + l.SingleFile + " is a folder; name the file to write");
  if (!l.OutDir.empty() && SamePath(l.SingleFile, l.OutDir))
    throw std::runtime_error("--single-file " + l.SingleFile + " and OUTDIR " + l.OutDir +
                             " are one path; name two different places");
  if (Overlap(l.SingleFile, l.AppDir))
    throw std::runtime_error("--single-file " + l.SingleFile + " lies inside APPDIR " + l.AppDir +
                             "; name a place outside it");
  fs::path parent = fs::absolute(l.SingleFile).parent_path();
  if (!fs::is_directory(parent, ec))
    throw std::runtime_error("--single-file " + l.SingleFile + ": there is no folder " + parent.string());
}

#ifdef ARV_SELF_CONTAINED
// Our names in an installer folder that a new one replaces or removes: the
// staged entries, the volumes of an earlier archive and an earlier picture.
std::vector<std::string> OursIn(const fs::path& staging, const fs::path& out, bool picture) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(staging)) names.push_back(entry.path().filename().string());
  std::error_code ec;
  if (!fs::is_directory(out, ec)) return names;
  for (const auto& entry : fs::directory_iterator(out)) {
    std::string name = entry.path().filename().string();
    if ((IsVolumeName(name) || (!picture && name == "setup.bmp")) &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

// Puts the staged installer folder in place as one change: every entry of
// ours that stood in out is moved aside first, then the new ones are moved
// in, each a rename on one filesystem. When a step fails, or the swap ends
// without Commit, everything is moved back, so that out is either the whole
// new folder or exactly what it was before. The user's own files in out stay.
class TFolderSwap {
 public:
  TFolderSwap(const fs::path& staging, const fs::path& out, bool picture)
      : FStaging(staging), FOut(out), FAside(out.string()) {
    std::error_code ec;
    FMadeOut = !fs::exists(FOut, ec);
    try {
      fs::create_directories(FOut);
      for (const auto& name : OursIn(FStaging, FOut, picture)) {
        if (!fs::exists(fs::symlink_status(FOut / name, ec))) continue;
        fs::rename(FOut / name, FAside.path() / name);
        FSetAside.push_back(name);
      }
      for (const auto& entry : fs::directory_iterator(FStaging)) {
        std::string name = entry.path().filename().string();
        fs::rename(entry.path(), FOut / name);
        FPlaced.push_back(name);
      }
    } catch (...) {
      Rollback();
      throw;
    }
  }
  ~TFolderSwap() {
    if (!FCommitted) Rollback();
  }
  TFolderSwap(const TFolderSwap&) = delete;
  TFolderSwap& operator=(const TFolderSwap&) = delete;

  // The new folder stays; what was set aside goes with the scratch folder.
  void Commit() { FCommitted = true; }

 private:
  void Rollback() noexcept {
    std::error_code ec;
    for (const auto& name : FPlaced) fs::rename(FOut / name, FStaging / name, ec);
    for (const auto& name : FSetAside) fs::rename(FAside.path() / name, FOut / name, ec);
    FPlaced.clear();
    FSetAside.clear();
    if (FMadeOut) fs::remove(FOut, ec);  // only when empty again
  }

  fs::path FStaging, FOut;
  TScratchFolder FAside;
  std::vector<std::string> FSetAside, FPlaced;
  bool FMadeOut = false;
  bool FCommitted = false;
};
#endif

int MakeInstaller(const TLayout& l) {
  const bool windows = kWindowsLayout || !l.WindowsSetup.empty();
  std::string setup = !l.WindowsSetup.empty()
                          ? l.WindowsSetup
                          : FindProgram(kWindowsLayout ? "setup.exe" : "setup", l.Setup, kBuiltSetup);
  std::string bk = !l.Bk.empty() ? l.Bk : (l.Picture.empty() ? "Grad" : "Bmp");
  if (l.OutDir.empty() && l.SingleFile.empty()) throw std::runtime_error("name OUTDIR, --single-file FILE or both");
  if (!l.SingleFile.empty() && l.MaxSize != 0)
    throw std::runtime_error("--max-size cuts the archive into volumes, and a single file holds one: leave one out");
  if (bk == "Bmp" && l.Picture.empty()) throw std::runtime_error("--bk Bmp needs --picture FILE.bmp");
  if (!l.Picture.empty()) CheckBitmap(l.Picture);
  CheckOutputs(l);
  for (const std::string* v : {&l.App, &l.Title, &l.Dir})
    if (v->find_first_of("\r\n") != std::string::npos)
      throw std::runtime_error("a value must not contain a line break");

  // Everything that can be checked is, before anything is written: a product
  // that cannot be packed, or that Windows cannot hold, leaves the outputs as they were.
  pack::TItemSpool items;
  pack::CollectFolderContents(l.AppDir, Warn, [&items](pack::TPackItem&& item) { items.Add(item); });
  if (windows)
    if (auto pairs = pack::FindCasePairs(items); !pairs.empty())
      throw std::runtime_error(CasePairText(pairs.front()) + "; rename one of them for an installer for Windows");

  pack::TPackOptions options;
  options.Title = ArchiveTitle(l.App);
  options.Level = l.Level;
  options.Threads = l.Threads;
  options.SaveFileID = !l.NoManifest;
  options.MaxSize = l.MaxSize;
#ifdef ARV_SELF_CONTAINED
  std::string runner = l.SingleFile.empty() ? "" : FindProgram("arv-runner", "", ARV_RUNNER_PATH);
  // Laid out beside its place and moved there only once everything, the
  // single file included, is written: a failure halfway leaves OUTDIR as it was.
  fs::path outDir;
  if (!l.OutDir.empty()) {
    outDir = fs::absolute(l.OutDir).lexically_normal();
    if (outDir.filename().empty()) outDir = outDir.parent_path();
    fs::create_directories(outDir.parent_path());
  }
  TScratchFolder staging(l.OutDir.empty() ? l.SingleFile : outDir.string());
  fs::path out = staging.path();
#else
  fs::path out(l.OutDir);
  fs::create_directories(out);
  RemoveStaleVolumes(out);
  if (l.Picture.empty()) fs::remove(out / "setup.bmp");
#endif
  std::string runtime;
  std::vector<std::string> files =
      windows ? PlaceWindowsSetup(setup, out) : PlaceSetup(setup, out, l.SystemLibraries, runtime);
  files.push_back("SETUPMN.ARV");
  std::string dir =
      !l.Dir.empty() ? l.Dir : (windows ? "C:\\" : "/opt/") + fs::path(l.AppDir).filename().string();
  auto config = pack::ConfigFileText(pack::SetupIniText({l.App, dir, l.Title, bk}));
  if (!config.Exact) Warn("characters of --app, --title or --dir that Windows-1252 cannot hold are shown as \"?\"");
  pack::WriteConfigFile((out / "SETUPMN.ARV").string(), config.Bytes);
  if (!l.Picture.empty()) {
    ReplaceFile(l.Picture, out / "setup.bmp");
    files.push_back("setup.bmp");
  }

  auto volumes = PackItems(items, (out / "setup.arv").string(), options, true).Volumes;
#ifdef ARV_SELF_CONTAINED
  // The single file is made beside its place and takes its name last, once
  // the folder is in place: a failure anywhere leaves both as they were.
  std::optional<TSingleFile> made;
  std::optional<TScratchFolder> singleStaging;
  fs::path singleStaged;
  if (!l.SingleFile.empty()) {
    singleStaging.emplace(l.SingleFile);
    singleStaged = singleStaging->path() / "product-setup.run";
    made = WriteSingleFile(runner, out, files, (out / "setup.arv").string(), singleStaged.string());
  }
  std::optional<TFolderSwap> swap;
#endif
  std::int64_t size = 0;
  if (!l.OutDir.empty()) {
    for (const auto& f : files) size += static_cast<std::int64_t>(fs::file_size(out / f));
    for (const auto& v : volumes) size += static_cast<std::int64_t>(fs::file_size(v));
#ifdef ARV_SELF_CONTAINED
    swap.emplace(out, outDir, !l.Picture.empty());
#endif
  }
#ifdef ARV_SELF_CONTAINED
  if (made) fs::rename(singleStaged, l.SingleFile);
  if (swap) swap->Commit();
#endif
  if (!l.OutDir.empty())
    std::printf("%s: %s, SETUPMN.ARV, %zu archive volume%s%s%s; %s; start it with %s%s\n", l.OutDir.c_str(),
                files.front().c_str(), volumes.size(), volumes.size() == 1 ? "" : "s",
                l.Picture.empty() ? "" : ", setup.bmp", runtime.c_str(), Size(size).c_str(), l.OutDir.c_str(),
                windows ? "\\setup.exe on Windows" : "/setup");
#ifdef ARV_SELF_CONTAINED
  if (made)
    std::printf("%s: %s (runner %s, installer %s, product archive %s); run it as it is\n", l.SingleFile.c_str(),
                Size(made->Total).c_str(), Size(made->Runner).c_str(), Size(made->Folder).c_str(),
                Size(made->Product).c_str());
#endif
  return kExitOk;
}

}  // namespace

void AddMakeInstallerCommand(CLI::App& app, int& status) {
  auto l = std::make_shared<TLayout>();
  CLI::App* c = app.add_subcommand("make-installer",
                                   "Lay out a ready installer folder: the setup program with the libraries it "
                                   "needs, SETUPMN.ARV, setup.arv (and its volumes) and setup.bmp; or one file "
                                   "holding all of it.");
  c->add_option("APPDIR", l->AppDir, "the folder to install")->required()->check(CLI::ExistingDirectory);
  c->add_option("OUTDIR", l->OutDir, "the installer folder to make (optional with --single-file)");
  c->add_option("--app", l->App, "the application's name, shown by the installer")->required();
  c->add_option("--title", l->Title, "the installer's window title")->required();
  c->add_option("--dir", l->Dir,
                "the directory the installer proposes (default /opt/APPDIR's name, C:\\APPDIR's name with --windows)");
  c->add_option("--bk", l->Bk, "background: Grad, Bmp or none (default Grad, or Bmp with --picture)")
      ->check(CLI::IsMember({"Grad", "Bmp", "none"}));
  c->add_option("--picture", l->Picture, "a Windows bitmap shown as the background")->check(CLI::ExistingFile);
  AddMaxSizeOption(*c, l->MaxSize, "cut the archive into volumes of at most SIZE bytes (k, M, G in 1024s)");
  AddLevelOption(*c, l->Level);
  AddThreadsOption(*c, l->Threads);
  c->add_option("--setup", l->Setup,
                "the setup program to copy, stripped (default: the one installed or built with arv)");
  auto* windows = c->add_option("--windows", l->WindowsSetup,
                                 "lay out a folder for Windows around SETUP_EXE, the installer built for it, "
                                 "copied as setup.exe")
                       ->option_text("SETUP_EXE")
                       ->check(CLI::ExistingFile);
  windows->excludes(c->get_option("--setup"));
  c->add_flag("--no-manifest", l->NoManifest,
              "write a plain archive: no manifest, so the installer puts every file straight into the chosen "
              "directory by its name alone, and drops folders, links and permission bits");
#ifdef ARV_SELF_CONTAINED
  c->add_flag("--system-libraries", l->SystemLibraries,
              "copy setup alone: the folder then needs Qt 6 on the machine it runs on")
      ->excludes(windows);
  c->add_option("--single-file", l->SingleFile,
                "also write FILE (e.g. product-setup.run): one executable holding the whole installer")
      ->excludes(windows);
#endif
  c->callback([l, &status] { status = Guarded([&] { return MakeInstaller(*l); }); });
}

}  // namespace arv::cli
