/*
 * Converts text between Windows-1252 and UTF-8. Towards UTF-8, each byte is mapped to a code point
 * and written out as one to three bytes; the other way, a strict decoder takes one sequence at a
 * time and a table search finds its byte. The length query and the validity test use the same
 * decoder, so they agree with the conversion on what is well-formed. Nothing is kept between
 * calls.
 */
#include "text_encoding.h"

#include <cstdint>

namespace arv {

namespace {

// Windows-1252 is ISO 8859-1 except in 80..9F; these are the characters there.
// The undefined bytes keep their own number (a C1 control).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t CodePointOf(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

// There is no four-byte branch because the code points come from CodePointOf, whose largest is
// 0x2122. 0x20AC, for example, becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The Windows-1252 byte for c, or -1.
int ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return 0x80 + i;
  return -1;
}

// Decodes the UTF-8 sequence at text[pos]: its code point and length, or a
// length of 0 when the bytes there are not a well-formed sequence.
struct TDecoded {
  char32_t C = 0;
  std::size_t Length = 0;
};

TDecoded DecodeAt(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // pos must lie inside text: this byte is read before the length is checked.
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they get
  // length 0 like the continuation bytes 80..BF.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                        : 0;
  if (length == 0 || pos + length > text.size()) return {};
  // The mask keeps the lead byte's payload bits: for length 3 it is 0x0F, so E2 gives 2.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // Indexed by length, the smallest code point that needs that many bytes. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong.
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(b)));
  return out;
}

TWindows1252 Utf8ToWindows1252(std::string_view text, char replacement) {
  TWindows1252 result;
  result.Bytes.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    TDecoded d = DecodeAt(text, pos);
    int byte = d.Length ? ByteOf(d.C) : -1;
    if (byte < 0) {
      result.Bytes += replacement;
      result.Exact = false;
    } else {
      result.Bytes += static_cast<char>(byte);
    }
    // After a malformed sequence only one byte is skipped, so the loop still advances and a good
    // character right behind the bad byte is kept.
    pos += d.Length ? d.Length : 1;
  }
  return result;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) { return DecodeAt(text, pos).Length; }

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    TDecoded d = DecodeAt(text, pos);
    if (!d.Length) return false;
    pos += d.Length;
  }
  return true;
}

std::string Utf8OrWindows1252ToUtf8(std::string_view bytes) {
  bool beyondAscii = false;
  for (char b : bytes) beyondAscii = beyondAscii || static_cast<unsigned char>(b) >= 0x80;
  if (beyondAscii && IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

}  // namespace arv
