// Where an archive entry lands on this machine.
//
// Stored names are Windows paths ("C:\DEMO\READ.TXT"). Here both "\" and "/"
// separate components, so that no name can smuggle a separator past the
// file-name rule, and a drive prefix "X:\" stands for the filesystem root.
#pragma once

#include <string>

namespace arv {

// A Windows-style path in Linux terms: separators become "/", a leading
// drive prefix "X:\" or "X:/" becomes "/".
std::string NativePath(const std::string& path);

// The characters after the last "\", "/" or ":" (the whole name if none).
std::string FileNamePart(const std::string& storedName);

// The target of storedName: the native stored path when restoreDir is empty;
// otherwise restoreDir (which ends in "/") followed by the file-name part, or
// with fullPath by the stored name from its fourth character on.
// Throws EArchiveError naming the entry when the part used has a ".."
// component, since that would place the file outside the restore directory.
std::string TargetPath(const std::string& storedName, const std::string& restoreDir, bool fullPath);
// The same, into target (whose storage is used again); target is left as it
// was when the name is refused.
void AssignTargetPath(std::string& target, const std::string& storedName, const std::string& restoreDir,
                      bool fullPath);

// The directory part of a target path: up to its last "/", which is dropped
// unless it is the root. Empty when the path has no "/".
std::string DirectoryPart(const std::string& target);

// The volume number a continuation marker names: the characters after
// "NEXT:DISK", three at most ("NEXT:DISK002" gives "002").
std::string MarkerVolumeNumber(const std::string& markerName);

// A volume number as a marker writes it: three digits, zeros kept (2 gives "002").
std::string VolumeNumberText(int number);

// The path of a continuation volume: path with the extension of its last
// component replaced by "." + number (appended when it has none), so that
// setup.arv is followed by setup.002, and setup.002 by setup.003.
std::string VolumePath(const std::string& path, const std::string& number);

}  // namespace arv
