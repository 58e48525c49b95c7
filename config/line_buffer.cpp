/*
 * Rewrites line ends to CR LF in one pass, over a string or over everything a stream yields.
 */
#include "config/line_buffer.h"

namespace arv::setup {

void TLineBuffer::SetText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\r' || c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  FText = std::move(out);
}

void TLineBuffer::LoadFromStream(TStream& Stream) {
  std::string text;
  char chunk[4096];
  for (;;) {
    std::size_t got = Stream.Read(chunk, sizeof chunk);
    if (got == 0) break;
    text.append(chunk, got);
  }
  // Converted only once complete: a CR LF pair split between two chunks would otherwise become two
  // line ends.
  SetText(text);
}

}  // namespace arv::setup
