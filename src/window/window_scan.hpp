#pragma once
// Longest-window scan: one two-pointer sweep over `sequence` with the window held in the
// program-wide WindowQueue finds the leftmost longest window within a tolerance in O(n).

#include <cstdint>

#include "window/min_max_stack.hpp"

namespace stable_stretch {

// The sequence under question, filled by the batch driver in the room reserveSequence made
// (sequence_tables.hpp); entries 0 to sequenceLength - 1 are in use.
extern std::int32_t* sequence;
extern std::int32_t sequenceLength;

// The band of sequence values: within it no range overflows 32 bits, the empty stack's
// sentinels (its edges) never decide a window's extrema, and answers grow with the tolerance.
inline constexpr std::int32_t kLowestValue = kEmptyMax;
inline constexpr std::int32_t kHighestValue = kEmptyMin;

// 1-based first and last position of a window; (1, 0) names no window.
struct AnswerPair {
    std::int32_t first;
    std::int32_t last;
    friend bool operator==(const AnswerPair&, const AnswerPair&) = default;
};

// The leftmost longest window of the sequence whose largest minus smallest value is at
// most `tolerance`; (1, 0) when the sequence is empty or no single value qualifies.
AnswerPair scanLongestWindow(std::int32_t tolerance);

}  // namespace stable_stretch
