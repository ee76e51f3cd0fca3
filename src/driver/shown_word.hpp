#pragma once
// A word of the input as a message shows it: quoted, every byte that is no printable text
// escaped (controls, bytes that are not UTF-8, characters that reorder or hide text), and
// "..." for the rest of a word cut short; O(length) into a fixed buffer.

#include <cstddef>
#include <string_view>

namespace stable_stretch {

// Room for any word of `kept` bytes, every byte escaped, with its quotes and "...".
constexpr std::size_t shownWordSize(std::size_t kept) { return 4 * kept + 8; }

// Writes `word` quoted into `out` (of `size` bytes, shownWordSize of the word's length at
// least), "..." inside the closing quote when `cut` says the word goes on past it, and a NUL;
// a character cut in two at the end of a word cut short is left out.
void showWord(std::string_view word, bool cut, char* out, std::size_t size);

}  // namespace stable_stretch
