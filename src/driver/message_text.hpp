#pragma once
// A file name or an argument made fit for a one-line message: a copy with what could break
// or hide the line escaped, in one pass; paid only when a message is given.

#include <string>
#include <string_view>

namespace stable_stretch {

// `text` as a message shows it: control characters (C0, DEL and C1), bytes that are not
// valid UTF-8, and the backslash escaped as C writes them (`\n`, `\t`, `\x1B`, `\xC3`,
// `\\`), so the message stays one line and the bytes can be read back from it. Printable
// ASCII and valid UTF-8 beyond it (`données.txt`) stay as they are.
std::string quoteForMessage(std::string_view text);

}  // namespace stable_stretch
