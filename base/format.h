// Constants of the archive format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace arv::format {

// Every data section starts with these four bytes: "EC2" and a zero byte.
inline constexpr unsigned char kMagic[4] = {'E', 'C', '2', 0};
inline constexpr std::string_view kMagicText = "EC2";

// No block payload, stored or compressed, and no block's inflated output is larger.
inline constexpr std::size_t kMaxBlock = 16384;

// An entry whose name begins with this is a continuation marker; the three
// characters after it are the next volume's number.
inline constexpr std::string_view kNextDisk = "NEXT:DISK";
inline constexpr std::size_t kVolumeDigits = 3;

// The entry that holds the writer's file-ID list; it is never restored.
inline constexpr std::string_view kFileList = "FILE:LIST";

}  // namespace arv::format

namespace arv {

// How a writer packs blocks; a reader never needs to know.
enum class TCompressionLevel : std::uint8_t { clFastest, clNone, clDefault, clMax };

}  // namespace arv
