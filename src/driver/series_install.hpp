#pragma once
// The one place a series read in the program's memory is handed to the engine: copied into
// the engine's sequence, O(n), after a check of the engine's capacity.

#include <cstddef>
#include <cstdint>

namespace stable_stretch {

// How many values the engine's sequence holds.
std::size_t seriesCapacity();

// Makes values[0] to values[count - 1] the engine's sequence; false, changing nothing, when
// `count` exceeds seriesCapacity().
bool installSeries(const std::int32_t* values, std::size_t count);

}  // namespace stable_stretch
