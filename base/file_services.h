// The file-system services the restore component needs, on top of the platform layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform.h"

namespace arv {

// The stamp of the file at path, read from the entry itself (a symbolic link
// is not followed). Nothing when there is no such file, when it is a
// directory, or when its time cannot be packed (a file dated before 1980
// counts as missing).
std::optional<std::int32_t> FileAge(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Creates every missing directory of path; true when path is a directory afterwards.
bool ForceDirectories(const std::string& path);

// Sets the modification time of the open file to stamp; false when that failed.
bool FileSetDate(const platform::TFileHandle& file, std::int32_t stamp);

}  // namespace arv
