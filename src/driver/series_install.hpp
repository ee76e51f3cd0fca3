#pragma once
// The one place a series read in the program's memory is handed to the engine: copied into
// the engine's sequence, sized for it then, O(n).

#include <cstddef>
#include <cstdint>

namespace stable_stretch {

// How many values the engine's sequence holds.
std::size_t seriesCapacity();

// Makes values[0] to values[count - 1] the engine's sequence, with the window's tables for
// it; false, with errno set, when the memory for them cannot be had.
bool installSeries(const std::int32_t* values, std::size_t count);

}  // namespace stable_stretch
