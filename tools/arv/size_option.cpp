/*
 * Reads a size as decimal digits with an optional unit letter, and turns bad form and overflow
 * alike into std::invalid_argument.
 */
#include "size_option.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace arv::cli {

std::int64_t ParseSize(const std::string& text) {
  std::size_t i = 0;
  std::int64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Tested before multiplying, so that value * 10 plus a digit up to 9 cannot overflow.
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) throw std::invalid_argument("size too large: " + text);
    value = value * 10 + (text[i++] - '0');
  }
  // Catches empty text, a leading sign or space, and a suffix without a number.
  if (i == 0) throw std::invalid_argument("not a size: '" + text + "' (use bytes or a k, M or G suffix)");
  std::int64_t unit = 1;
  if (i < text.size()) {
    switch (text[i++]) {
      case 'k': case 'K': unit = 1024; break;
      case 'm': case 'M': unit = 1024 * 1024; break;
      case 'g': case 'G': unit = 1024LL * 1024 * 1024; break;
      default: throw std::invalid_argument("not a size: '" + text + "' (use bytes or a k, M or G suffix)");
    }
    // Accepted only after a unit letter: "650B" has already failed in the switch.
    if (i < text.size() && (text[i] == 'B' || text[i] == 'b')) ++i;  // "650MB" reads as meant
    if (i != text.size()) throw std::invalid_argument("not a size: '" + text + "'");
  }
  // Dividing the limit avoids overflowing in the test itself.
  if (value > std::numeric_limits<std::int64_t>::max() / unit) throw std::invalid_argument("size too large: " + text);
  return value * unit;
}

}  // namespace arv::cli
