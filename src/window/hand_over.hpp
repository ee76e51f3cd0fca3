#pragma once
// Hand-over: when the sweep moves a window between the queue's cycles and the long windows,
// by two lengths; each hand-over costs O(L) and comes after O(L) steps.

#include <cstdint>

namespace stable_stretch::bulk {

// From this many values on the queue's cycles hand a window that grows over to the
// long-window method, and take it back once it slides steadily: every grow ends a run of
// cycles, which then writes front's levels, while the long-window method costs a little
// more a slide.
inline constexpr std::int32_t kLongWindow = 64;

// Where a long window stays for good: once no more than this many times its length of the
// sequence is left, the hand-over's rebuild of the queue costs more than the cycles save.
inline constexpr std::int32_t kStayFactor = 5;

// Where a window that stopped growing at `from` goes back to the queue's cycles: after
// 2 x its length of steady steps, unless so little of the sequence would be left that
// the hand-over's rebuild of the queue (O(length)) costs more than the cycles save over
// the rest; then never. The factor's product is taken in 64 bits, as a window may be longer
// than a fifth of the 32-bit range; the sum after it is then less than `end`.
constexpr std::int32_t steadyEnd(std::int32_t from, std::int32_t bestLength, std::int32_t end) {
    return end - from <= std::int64_t{kStayFactor} * bestLength ? end : from + 2 * bestLength;
}

}  // namespace stable_stretch::bulk
