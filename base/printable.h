// Names and messages as they may be shown on a terminal or written one event
// to a line. A stored name may hold any byte, and a control byte printed raw
// can retitle or clear the terminal, or split one event line into two.
//
// Printable, for people: a tab becomes "\t", a line feed "\n", a carriage
// return "\r", and every other control character (below 0x20, 0x7F, and the
// C1 controls U+0080 to U+009F) and every byte that is not part of valid
// UTF-8 becomes "\xHH", one per byte. A backslash stays as it is, so a stored
// name (C:\DEMO\A.TXT) reads the same in every message and listing.
// Everything else, accented and CJK letters among it, is shown as it is.
//
// EventText, for programs: the same, and a backslash becomes "\\" (on Linux;
// on Windows, where no name can hold one, it only separates folders and stays
// as it is), so that every escape reads back to exactly one text.
#pragma once

#include <string>
#include <string_view>

namespace arv {

std::string Printable(std::string_view text);
std::string EventText(std::string_view text);

}  // namespace arv
