// What make-installer puts beside setup so that it starts on a machine
// without Qt: the libraries it needs that a stock desktop Linux lacks, Qt's
// X11 platform plugin, run paths relative to $ORIGIN and a qt.conf.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace arv::cli {

// Copies program to target without its symbol table and debugging sections
// (strip --strip-unneeded), executable. A RelWithDebInfo or Debug build's
// setup is several times the size of the stripped one.
void CopyStripped(const std::string& program, const std::filesystem::path& target);

struct TRuntimeBundle {
  std::vector<std::string> Files;  // relative to the folder: lib/..., plugins/..., qt.conf
  int Libraries = 0, Plugins = 0;
};

// Bundles the runtime of dir/setup into dir: lib/ with the libraries, found
// with ldd and readelf, plugins/ with Qt's plugins, each ELF file with an
// $ORIGIN-relative run path (patchelf), and qt.conf naming the plugins.
// Throws std::runtime_error naming what is missing: a tool, a library that
// the machine itself lacks, Qt's xcb plugin.
TRuntimeBundle BundleRuntime(const std::filesystem::path& dir);

// Removes lib/, plugins/ and qt.conf of an earlier layout in dir. Throws when
// lib/ or plugins/ is there without the qt.conf of such a layout: they are not
// ours to remove.
void RemoveRuntime(const std::filesystem::path& dir);

}  // namespace arv::cli
