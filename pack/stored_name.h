// How files on this machine are named inside an archive.
//
// Stored names are Windows paths: the drive prefix "C:\" and the path below it
// with "\" between the components. Packing a folder or file given on the
// command line keeps that path's last component and everything below it:
//
//   arv pack examples/demo      (holding docs/a.txt)  ->  C:\demo\docs\a.txt
//   arv pack x/readme.txt                             ->  C:\readme.txt
//
// Only the last component is kept because the folders above it say where the
// files sat on the packing machine, which means nothing to the installer.
// The drive letter is always C: it stands for the root of the machine the
// archive is restored on, and the installer itself restores by file name only.
#pragma once

#include <string>
#include <vector>

namespace arv::pack {

// "C:\" + the components, each as StoredComponent gives it, joined by "\".
// Each component must pass CheckHostComponent.
std::string StoredName(const std::vector<std::string>& components);

// The component as a stored name can carry it, with "_" standing in for
//   a backslash, which every reader takes as a folder separator;
//   a colon, which every reader takes as the end of a drive prefix;
//   a control character (below 0x20), which Windows forbids in names and
//   which would break the line-oriented file-ID list and listings.
// Any name Linux allows is packed so: the manifest keeps the exact one.
std::string StoredComponent(const std::string& component);

// What in the component needs a stand-in in a stored name, for a message
// ("a backslash"); empty when nothing does.
std::string StandInReason(const std::string& component);

// Refuses a component that is no name at all: empty, "." or "..". Throws
// EPackError naming hostPath (the file the component belongs to).
void CheckHostComponent(const std::string& component, const std::string& hostPath);

}  // namespace arv::pack
