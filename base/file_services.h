// The file-system services the restore component needs, on top of the platform layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform.h"

namespace arv {

// The stamp of the file at path, read from the entry itself (a symbolic link
// is not followed). Nothing when there is no such file or it is a directory.
// A file dated before 1980 exists like any other, with the earliest stamp
// (and one after 2107 with the latest), so that "no overwrite" never
// overwrites it and an archive dated 1970 is found.
std::optional<std::int32_t> FileAge(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Creates every missing directory of path; true when path is a directory
// afterwards. Otherwise failed and err (when given) name the directory that
// could not be made and why.
bool ForceDirectories(const std::string& path, std::string* failed = nullptr, platform::TErrorCode* err = nullptr);

// Sets the modification time of the open file to stamp; false when that failed.
bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp);

// Writes all count bytes, a piece at a time as the system takes them; false
// with err set when it cannot (no room: platform::NoSpaceError()).
bool WriteAll(const platform::TFileHandle& file, const void* buffer, std::size_t count, platform::TErrorCode& err);

}  // namespace arv
