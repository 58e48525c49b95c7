#pragma once

#include <cstdint>
#include <string>

namespace arv::cli {

// "1440k", "650M", "4G" or plain bytes; k, M and G count in 1024s. Throws
// std::invalid_argument with a readable message for anything else.
std::int64_t ParseSize(const std::string& text);

}  // namespace arv::cli
