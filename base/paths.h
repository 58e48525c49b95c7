// Where an archive entry lands, and how volumes are named.
//
// Stored names are Windows paths ("C:\DEMO\READ.TXT"). Every rule here is a
// pure function of its arguments and of the path style, so that both styles
// are tested on any machine; the style defaults to the one of the machine the
// program runs on.
//
// Posix: both "\" and "/" separate components, so that no name can smuggle a
// separator past the file-name rule, and a drive prefix "X:\" stands for the
// filesystem root.
// Windows: "\" separates ("/" is read as one too), a drive is a real drive,
// and a name that Windows would take for something other than a plain file in
// the restore directory (a device, an alternate data stream, a network path,
// a name it silently shortens) is refused.
//
// All text is UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace arv {

enum class TPathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr TPathStyle kNativePathStyle = TPathStyle::Windows;
#else
inline constexpr TPathStyle kNativePathStyle = TPathStyle::Posix;
#endif

// The separator the style writes between components.
char Separator(TPathStyle style = kNativePathStyle);

// A Windows-style path in the terms of style. Posix: separators become "/"
// and a leading drive prefix "X:\" or "X:/" becomes "/". Windows: "/" becomes "\".
std::string NativePath(const std::string& path, TPathStyle style = kNativePathStyle);

// A manifest path ("/" between components) as the style shows and opens it:
// on Windows with "\\" between components; on Linux as it is, since a "\\"
// there is part of a name.
std::string ManifestPathText(std::string_view path, TPathStyle style = kNativePathStyle);

// dir followed by name, with one separator between them.
std::string ChildPath(const std::string& dir, const std::string& name, TPathStyle style = kNativePathStyle);

// A restore directory as the target rule wants it: native, ending in a
// separator; an empty one stays empty.
std::string RestoreDirectory(const std::string& dir, TPathStyle style = kNativePathStyle);

// The path a user means by typing it: a leading "~" standing alone or
// before a separator is this user's home directory, as in a shell; every
// other path (also "~name") is returned as it is, and so is path when no home
// directory is known.
std::string ExpandHome(const std::string& path);

// The characters after the last "\", "/" or ":" (the whole name if none).
std::string FileNamePart(const std::string& storedName);

// The target of storedName: the native stored path when restoreDir is empty;
// otherwise restoreDir (which ends in a separator, see RestoreDirectory)
// followed by the file-name part, or with fullPath by the stored name from its
// fourth character on. The stored name is Windows-1252; the path is its UTF-8
// reading.
// Throws EArchiveError naming the entry when the part used has a ".."
// component, since that would place the file outside the restore directory,
// and in the Windows style when that part is a hazard there (WindowsNameHazard).
std::string TargetPath(const std::string& storedName, const std::string& restoreDir, bool fullPath,
                       TPathStyle style = kNativePathStyle);

// The directory part of a target path: up to its last separator, which is
// dropped unless it is the root ("/", "C:\"). Empty when the path has none.
std::string DirectoryPart(const std::string& target, TPathStyle style = kNativePathStyle);

// The volume number a continuation marker names: the characters after
// "NEXT:DISK", three at most ("NEXT:DISK002" gives "002").
std::string MarkerVolumeNumber(const std::string& markerName);

// A volume number as a marker writes it: three digits, zeros kept (2 gives "002").
std::string VolumeNumberText(int number);

// The path of a continuation volume: path with the extension of its last
// component replaced by "." + number (appended when it has none), so that
// setup.arv is followed by setup.002, and setup.002 by setup.003.
std::string VolumePath(const std::string& path, const std::string& number, TPathStyle style = kNativePathStyle);

// Whether fileName is one of the continuation volumes that VolumePath gives
// for a first volume named firstName: the same name up to its extension,
// and three digits in place of it ("setup.002" for "setup.arv").
bool IsContinuationVolume(const std::string& fileName, const std::string& firstName);

// Why Windows would not create path as the plain file or folder it names, as
// a clause for a message ("\"NUL\" names a device on Windows"): a device name in any
// component (NUL, CON, COM1, with or without an extension), a colon (an
// alternate data stream, or a drive other than a leading one), a "\\" prefix
// (network shares, "\\?\" and "\\.\" device paths), a component ending in a
// dot or a space (Windows drops them, so "a." would land on "a"). A leading
// drive "X:\" is accepted when driveAllowed. Empty when path is safe.
std::string WindowsNameHazard(const std::string& path, bool driveAllowed);

// The nearest directory at or above dir for which exists says yes, by the
// style's own rules: on Windows both separators and a drive's root ("C:\\"),
// on Linux "/" alone. An empty dir stands for the root; a relative path none
// of whose folders exists stands for the working directory ("."); a root that
// does not exist is returned as it is (its drive is missing).
std::string ExistingAncestor(const std::string& dir, const std::function<bool(const std::string&)>& exists,
                             TPathStyle style = kNativePathStyle);

// The permission bits a file or folder found on Windows stands for, which
// keeps none: folders 0755; files 0644, or 0755 when name (the last
// component, or a path) ends in one of the extensions Windows starts as a
// program (.exe, .com, .bat, .cmd, in any case); without the owner's write bit
// when Windows marks it read-only. Never writable by others.
std::uint32_t WindowsMode(const std::string& name, bool directory, bool readOnly);

// name as Windows compares names: ASCII letters and those of Windows-1252's
// Latin-1 range (UTF-8 here) in upper case. Two names with the same key are
// one name on Windows and on a case-insensitive filesystem.
std::string CaseKey(const std::string& name);

}  // namespace arv
