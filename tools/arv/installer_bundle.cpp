/*
 * Parses the text output of ldd and readelf to gather a program's shared libraries around it.
 * Resolve collects ldd's answers in one map from library name to path, which says where a library
 * lies; Needed says which libraries a file asks for itself. BundleRuntime joins the two in a walk
 * that starts at setup and Qt's plugins and stops at the names LeftOut matches. It expects setup
 * to be in the folder already, so CopyStripped comes first, and RemoveRuntime clears an earlier
 * layout before that.
 */
#include "installer_bundle.h"

#include <fnmatch.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "subprocess.h"

namespace arv::cli {

namespace {

namespace fs = std::filesystem;

// The libraries a bundle leaves to the machine, by name, with the reason.
// Every other library that setup or a bundled plugin needs is copied.
struct TLeftOut {
  std::vector<const char*> Names;  // fnmatch patterns on the library's file name
  const char* Reason;
};
// clang-format off
const TLeftOut kLeftOut[] = {
    {{"ld-linux*.so.*", "libc.so.*", "libm.so.*", "libmvec.so.*", "libpthread.so.*", "libdl.so.*", "librt.so.*",
      "libresolv.so.*", "libutil.so.*", "libanl.so.*", "libnss_*.so.*"},
     "the C library and its loader: they are the machine's own, and a copy from another glibc cannot be loaded"},
    {{"libstdc++.so.*", "libgcc_s.so.*", "libgomp.so.*", "libatomic.so.*", "libasan.so.*", "libubsan.so.*",
      "liblsan.so.*", "libtsan.so.*"},
     "the compiler's runtime: every desktop has it and a newer one serves older programs, while an older copy "
     "would break the machine's libraries that load beside it"},
    {{"libGL.so.*", "libGLX*.so.*", "libEGL*.so.*", "libGLESv*.so.*", "libGLdispatch.so.*", "libOpenGL.so.*",
      "libdrm*.so.*", "libgbm.so.*", "libvulkan.so.*"},
     "the graphics stack: it belongs to the machine's graphics driver"},
    {{"libX11.so.*", "libX11-xcb.so.*", "libXau.so.*", "libXdmcp.so.*", "libXext.so.*", "libXrender.so.*",
      "libXi.so.*", "libXfixes.so.*", "libSM.so.*", "libICE.so.*", "libxkbcommon.so.*", "libxcb.so.*",
      "libxcb-composite.so.*", "libxcb-damage.so.*", "libxcb-dri2.so.*", "libxcb-dri3.so.*", "libxcb-glx.so.*",
      "libxcb-present.so.*", "libxcb-randr.so.*", "libxcb-record.so.*", "libxcb-render.so.*", "libxcb-res.so.*",
      "libxcb-screensaver.so.*", "libxcb-shape.so.*", "libxcb-shm.so.*", "libxcb-sync.so.*", "libxcb-xfixes.so.*",
      "libxcb-xinerama.so.*", "libxcb-xinput.so.*", "libxcb-xkb.so.*", "libxcb-xtest.so.*", "libxcb-xv.so.*"},
     "the X11 client libraries (libX11, libxcb and its protocol extensions) and the keyboard library: part of "
     "every X11 or XWayland desktop. The xcb-util helpers (icccm, image, keysyms, render-util, util), which "
     "hardly anything but Qt uses, are bundled"},
    {{"libfontconfig.so.*", "libfreetype.so.*", "libharfbuzz*.so.*", "libgraphite2.so.*", "libpng16.so.*"},
     "fonts: fontconfig reads the machine's own configuration and caches, whose format must match the machine's "
     "library, and the others come with it on every desktop"},
    {{"libglib-2.0.so.*", "libgobject-2.0.so.*", "libgio-2.0.so.*", "libgmodule-2.0.so.*", "libgthread-2.0.so.*",
      "libdbus-1.so.*", "libsystemd.so.*"},
     "the desktop session's plumbing: on every desktop, and a second GLib would clash with the machine's GIO "
     "modules"},
    {{"libz.so.*", "libzstd.so.*", "liblzma.so.*", "liblz4.so.*", "libbz2.so.*", "libbrotli*.so.*", "libexpat.so.*",
      "libpcre2-8.so.*", "libgcrypt.so.*", "libgpg-error.so.*", "libcap.so.*", "libbsd.so.*", "libmd.so.*",
      "libuuid.so.*", "libffi.so.*", "libselinux.so.*", "libmount.so.*", "libblkid.so.*"},
     "the base system: every distribution's package manager and init system need these"},
};
// clang-format on

// Qt's plugins that setup loads at run time, which no link names.
struct TPlugin {
  const char* Path;  // below Qt's plugin folder
  const char* Purpose;
};
// The first entry has to stay the platform plugin: PluginFolder recognises Qt's plugin folder by
// that file. The others are skipped by BundleRuntime when they are not installed.
const TPlugin kPlugins[] = {
    {"platforms/libqxcb.so", "draws the windows on X11 and XWayland"},
    {"platforminputcontexts/libcomposeplatforminputcontextplugin.so",
     "dead keys and compose sequences while typing a directory"},
    {"platforminputcontexts/libibusplatforminputcontextplugin.so", "input methods (IBus) while typing a directory"},
};

// A pattern has to match the whole name, so close relatives stay apart: "libxcb-render.so.0"
// matches "libxcb-render.so.*" and is left out, while "libxcb-render-util.so.0" matches nothing
// and is bundled.
bool LeftOut(const std::string& library) {
  for (const auto& group : kLeftOut)
    for (const char* pattern : group.Names)
      if (::fnmatch(pattern, library.c_str(), 0) == 0) return true;
  return false;
}

// What ldd resolves for file, by library name. ldd reports the libraries that
// this machine lacks as "not found"; they are left out of the map.
void Resolve(const std::string& file, std::map<std::string, std::string>& where) {
  std::istringstream lines(RunChecked({"ldd", file}));
  for (std::string line; std::getline(lines, line);) {
    auto arrow = line.find(" => ");
    if (arrow == std::string::npos) continue;
    std::string library = line.substr(line.find_first_not_of(" \t"));
    library = library.substr(0, library.find(' '));
    std::string path = line.substr(arrow + 4);
    // A line "libz.so.1 => /lib/libz.so.1 (0x7f00)" gives the name "libz.so.1" and the path
    // "/lib/libz.so.1"; "not found" does not start with a slash and is passed over. emplace keeps
    // an entry that is already there, so the path found for setup wins over one found later for a
    // plugin.
    if (path.rfind("/", 0) != 0) continue;
    where.emplace(library, path.substr(0, path.find(" (")));
  }
}

// The libraries that file names itself (its DT_NEEDED entries).
std::vector<std::string> Needed(const std::string& file) {
  std::vector<std::string> out;
  std::istringstream lines(RunChecked({"readelf", "--dynamic", "--wide", file}));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    auto open = line.find('['), close = line.rfind(']');
    // From "Shared library: [libz.so.1]" this takes "libz.so.1", the text between the brackets.
    if (open != std::string::npos && close > open) out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

// Qt's plugin folder, found from the Qt core library setup links: Debian and
// Fedora keep it in qt6/plugins beside the libraries, Qt's own builds in ../plugins.
fs::path PluginFolder(const std::map<std::string, std::string>& where) {
  auto core = where.find("libQt6Core.so.6");
  if (core == where.end()) throw std::runtime_error("setup does not link Qt 6 (no libQt6Core.so.6 in its ldd list)");
  // The path from ldd may be a symbolic link; canonical follows it, so the search starts from the
  // folder of the real file. With the library in /usr/lib the candidates are /usr/lib/qt6/plugins
  // and /usr/plugins.
  fs::path dir = fs::canonical(core->second).parent_path();
  for (const fs::path& candidate : {dir / "qt6" / "plugins", dir.parent_path() / "plugins"})
    if (fs::is_regular_file(candidate / kPlugins[0].Path)) return candidate;
  throw std::runtime_error("cannot find Qt's xcb platform plugin beside " + dir.string() +
                           " (Debian: apt install qt6-qpa-plugins)");
}

void CopyWithRunPath(const fs::path& from, const fs::path& to, const std::string& runPath) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  // copy_file takes over the source's permissions, and a library may be installed read-only. The
  // owner needs write permission before patchelf changes the copy in place.
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  RunChecked({"patchelf", "--set-rpath", runPath, to.string()});
}

}  // namespace

// program and target must be different files, because target is removed before program is read.
// Removing a target that does not exist is no error.
void CopyStripped(const std::string& program, const fs::path& target) {
  fs::remove(target);
  RunChecked({"strip", "--strip-unneeded", "-o", target.string(), program});
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

TRuntimeBundle BundleRuntime(const fs::path& dir) {
  std::string setup = (dir / "setup").string();
  std::map<std::string, std::string> where;
  // ldd has to run while setup still has the run path it was built with; the one set at the end
  // points to lib, which is not filled yet.
  Resolve(setup, where);
  fs::path plugins = PluginFolder(where);

  // Walks the needs of setup and of the plugins, down to the libraries left to the machine.
  TRuntimeBundle bundle;
  std::deque<std::string> open = {setup};
  for (const auto& p : kPlugins) {
    fs::path file = plugins / p.Path;
    if (!fs::is_regular_file(file)) continue;  // only the platform plugin is essential, and it is there
    // A plugin can need libraries that setup does not link, so its own ldd list is added to the
    // map before the walk looks them up.
    Resolve(file.string(), where);
    // The loader replaces $ORIGIN with the folder of the file itself: from plugins/platforms, two
    // levels up and into lib reaches the bundled libraries.
    CopyWithRunPath(file, dir / "plugins" / p.Path, "$ORIGIN/../../lib");
    bundle.Files.push_back(std::string("plugins/") + p.Path);
    ++bundle.Plugins;
    open.push_back(file.string());
  }
  std::set<std::string> copied;
  // ldd lists indirect needs as well, so copying its whole list would take too much. Following
  // direct needs ends each branch at a library left to the machine: what only such a library needs
  // is not copied.
  while (!open.empty()) {
    std::string file = open.front();
    open.pop_front();
    for (const auto& library : Needed(file)) {
      // LeftOut is asked first, so a library left to the machine is no error even when ldd did not
      // find it here. The insert fails for a name seen before, which keeps the counts right and
      // ends the walk when libraries need each other.
      if (LeftOut(library) || !copied.insert(library).second) continue;
      auto found = where.find(library);
      if (found == where.end())
        throw std::runtime_error(file + " needs " + library + ", which this machine does not have");
      // The copy is named after the needed entry, not after the file the path leads to, since the
      // loader searches lib for exactly that name. Each library gets its own run path because
      // setup's may not apply to what the libraries need in turn.
      CopyWithRunPath(found->second, dir / "lib" / library, "$ORIGIN");
      bundle.Files.push_back("lib/" + library);
      ++bundle.Libraries;
      open.push_back(found->second);
    }
  }
  RunChecked({"patchelf", "--set-rpath", "$ORIGIN/lib", setup});

  // Relative paths count from the folder qt.conf lies in, wherever it is unpacked.
  std::ofstream conf(dir / "qt.conf");
  conf << "[Paths]\nPrefix = .\nPlugins = plugins\n";
  // Flushing here brings a write error to light; the stream's destructor would drop it silently.
  if (!conf.flush()) throw std::runtime_error("cannot write " + (dir / "qt.conf").string());
  bundle.Files.push_back("qt.conf");
  return bundle;
}

// qt.conf marks a folder laid out by BundleRuntime. It is looked up once, before anything is
// removed, so without it the function throws with lib and plugins both untouched. It is removed
// last, so that a removal that fails halfway can be repeated.
void RemoveRuntime(const fs::path& dir) {
  bool ours = fs::exists(dir / "qt.conf");
  for (const char* sub : {"lib", "plugins"}) {
    if (!fs::exists(dir / sub)) continue;
    if (!ours)
      throw std::runtime_error((dir / sub).string() +
                               " is in the way and was not made by arv make-installer; choose another folder");
    fs::remove_all(dir / sub);
  }
  fs::remove(dir / "qt.conf");
}

}  // namespace arv::cli
