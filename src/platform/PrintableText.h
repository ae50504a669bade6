#pragma once
// Text that came out of a file (a chunk type, a box name, a library's message quoting the data)
// made safe for a terminal or a message box before it goes into a reason or a trace. Printable
// UTF-8 passes unchanged; every other byte is written as "\x1b": control characters (ESC and the
// C1 controls included, so a crafted file cannot send escape sequences), DEL, and bytes that do
// not form valid UTF-8. A backslash is doubled, so an escape always means a byte.
#include <string>
#include <string_view>

namespace quorvel {

std::string PrintableText(std::string_view bytes);

}  // namespace quorvel
