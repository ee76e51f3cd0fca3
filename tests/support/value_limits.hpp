#pragma once
// The edges tests probe: the 32-bit range, and the band of sequence values, within which the
// empty stack's sentinels never decide a window's extrema.

#include <cstdint>
#include <limits>

namespace stable_stretch::testing {

inline constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kBandLow = -1000000000;
inline constexpr std::int32_t kBandHigh = 1000000000;

}  // namespace stable_stretch::testing
