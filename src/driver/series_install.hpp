#pragma once
// The series read straight into the engine's sequence table, grown as it fills (mremap, no
// copy), then trimmed to its values and given the window's tables: 4 bytes a reading at peak.

#include <cstddef>
#include <cstdint>

namespace stable_stretch {

// How many values the engine's sequence holds.
std::size_t seriesCapacity();

// DecimalSeriesReader::Grow over the engine's sequence table: room for `capacity` values, those
// stored kept; where they now lie, or nullptr with errno set.
std::int32_t* growSeries(void* context, std::size_t capacity);

// DecimalSeriesReader::Prepare over the same table: the pages of `count` values from `from`
// mapped writable at once.
void prepareSeries(void* context, std::int32_t* from, std::size_t count);

// Makes the first `count` values of the sequence table, which growSeries gave the reader, the
// engine's sequence, the table trimmed to them, with the window's tables for it; false, with
// errno set, when the memory for those cannot be had.
bool installSeries(std::size_t count);

}  // namespace stable_stretch
