#pragma once
// The sequence's values read into tables that grow with them, a chunk of pages mapped just
// before it is read; O(1) a value beyond the reading itself.

#include "driver/input_locator.hpp"
#include "driver/reading_warning.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch::batch {

// Reads the values; false after a message when the run cannot go on. A read that finds no
// number leaves its value 0; once no later read can find one (the input ended, or stopped on
// a character that cannot start a number), reading stops: the rest count as 0, and no query
// can be read after them.
bool readSequence(NumberReader& input, ReadingWarning& warning, const InputLocator& locator);

}  // namespace stable_stretch::batch
