// Text in the files of this system (stored names, the configuration's text)
// is Windows-1252; inside the program every path and every text is UTF-8.
// These are the only conversions between the two.
#pragma once

#include <string>
#include <string_view>

namespace arv {

// The UTF-8 reading of Windows-1252 bytes. Every byte has one: the five bytes
// the code page leaves undefined (81, 8D, 8F, 90, 9D) stand for the control
// characters of the same number, as Windows itself reads them, so any byte
// string converts and converts back unchanged.
std::string Windows1252ToUtf8(std::string_view bytes);

struct TWindows1252 {
  std::string Bytes;
  // False when a character had no Windows-1252 byte, or a byte was not part
  // of valid UTF-8, and was replaced.
  bool Exact = true;
};

// Windows-1252 for UTF-8 text. Each character the code page cannot hold, and
// each byte of an invalid UTF-8 sequence, becomes replacement.
TWindows1252 Utf8ToWindows1252(std::string_view text, char replacement = '?');

// The length of the well-formed UTF-8 sequence that starts at text[pos]; 0
// when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Text that ought to be Windows-1252 but may have been written as UTF-8 by
// hand: bytes that form valid UTF-8 and hold a character beyond ASCII are taken
// as UTF-8 (Windows-1252 text almost never forms such sequences by chance);
// anything else is read as Windows-1252.
std::string Utf8OrWindows1252ToUtf8(std::string_view bytes);

}  // namespace arv
