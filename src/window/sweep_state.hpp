#pragma once
// Where a sweep stands between its methods, and the values it has seen: three counts and
// two vectors, handed from one method to the next; and the mask of first lanes all of them
// test with, a shift.

#include <cstdint>

namespace stable_stretch::bulk {

// Bits 0 to count - 1: the lanes of a vector, or the steps of a few vectors, that a mask of
// range tests covers (all 32 from 32 on).
constexpr std::uint32_t firstLaneBits(int count) {
    return count >= 32 ? ~0U : (1U << static_cast<unsigned>(count)) - 1U;
}

// `right` values have entered, the best window so far holds `bestLength` values and ends at
// 1-based position `bestEnd`. The next step tests the window of bestLength + 1 values that
// ends at 0-based position `right`.
struct SweepState {
    std::int32_t right;
    std::int32_t bestLength;
    std::int32_t bestEnd;
};

// Lowest and highest of the values entered so far, lane by lane. Ranges taken straight from
// the values are the queue's own only within the band, which the sweep checks at its end.
template <class Lanes>
struct SeenValues {
    typename Lanes::Vec lowest;
    typename Lanes::Vec highest;
};

}  // namespace stable_stretch::bulk
