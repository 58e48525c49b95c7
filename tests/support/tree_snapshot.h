// A tree as a user of it would notice it, to compare before and after: every
// path below a folder with its kind, permission bits and content (a link's
// target), links never followed. POSIX only.
#pragma once

#include <map>
#include <string>

namespace arv::test {

// path below root ("/a/b") -> "MODE dir", "MODE file CONTENT" or "MODE link TARGET", MODE in decimal.
std::map<std::string, std::string> Snapshot(const std::string& root);

// What a snapshot line says of the content alone, without the mode.
std::string ContentOf(const std::string& line);

}  // namespace arv::test
