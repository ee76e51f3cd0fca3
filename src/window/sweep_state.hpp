#pragma once
// Where a sweep stands between its methods, and the values it has seen: three counts and
// two vectors, handed from one method to the next; and what the methods share: the mask of a
// vector's first lanes, a shift, and lanes joined into running extrema, a reduction each.

#include <cstddef>
#include <cstdint>

namespace stable_stretch::bulk {

// Bits 0 to count - 1: the lanes of a vector, or the steps of a few vectors, that a mask of
// range tests covers (all 32 from 32 on).
constexpr std::uint32_t firstLaneBits(int count) {
    return count >= 32 ? ~0U : (1U << static_cast<unsigned>(count)) - 1U;
}

// The largest (smallest) lane of v, in every lane: a prefix pass and a broadcast.
template <class Lanes>
typename Lanes::Vec largestLane(typename Lanes::Vec v) {
    return Lanes::broadcastLane(Lanes::prefixMax(v), Lanes::kWidth - 1);
}
template <class Lanes>
typename Lanes::Vec smallestLane(typename Lanes::Vec v) {
    return Lanes::broadcastLane(Lanes::prefixMin(v), Lanes::kWidth - 1);
}

// `largest` and `smallest`, a running maximum and minimum the same in every lane, after the
// kVectors whole vectors from values[0] enter them: the vectors' extrema lane by lane, then
// one reduction across the lanes, where entering them one by one takes a prefix pass each.
// The running extrema join only at the end, so that the reduction stays off their chain
// from one block to the next.
// Always inlined: its callers' loops keep the running extrema in registers.
template <class Lanes, int kVectors>
[[gnu::always_inline]] inline void enterVectors(const std::int32_t* values,
                                                typename Lanes::Vec& largest,
                                                typename Lanes::Vec& smallest) {
    constexpr int kWidth = Lanes::kWidth;
    typename Lanes::Vec blockMax = Lanes::load(values);
    typename Lanes::Vec blockMin = blockMax;
    for (int v = 1; v < kVectors; ++v) {
        const typename Lanes::Vec block = Lanes::load(values + std::ptrdiff_t{v} * kWidth);
        blockMax = Lanes::max(blockMax, block);
        blockMin = Lanes::min(blockMin, block);
    }
    largest = Lanes::max(largest, largestLane<Lanes>(blockMax));
    smallest = Lanes::min(smallest, smallestLane<Lanes>(blockMin));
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
