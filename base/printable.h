// Names and messages as they may be shown on a terminal or written one event
// to a line. A stored name may hold any byte, and a control byte printed raw
// can retitle or clear the terminal, or split one event line into two.
//
// The escaping: a backslash becomes "\\" (on Linux; on Windows, where no
// name can hold one, it only separates folders and stays as it is), a tab "\t", a line feed "\n", a
// carriage return "\r", and every other control character (below 0x20, 0x7F,
// and the C1 controls U+0080 to U+009F) and every byte that is not part of
// valid UTF-8 becomes "\xHH", one per byte. Everything else, accented and CJK
// letters among it, is shown as it is.
#pragma once

#include <string>
#include <string_view>

namespace arv {

std::string Printable(std::string_view text);

}  // namespace arv
