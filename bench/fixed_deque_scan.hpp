#pragma once
// The practised alternative: two monotonic deques of positions in fixed arrays (each position
// enters once, so a head and a tail index suffice), the window never shrinking. O(n).

#include <cstdint>
#include <vector>

#include "window/window_scan.hpp"

namespace stable_stretch::bench {

inline AnswerPair fixedDequeScan(const std::int32_t* values, std::int32_t length,
                                 std::int32_t tolerance) {
    if (length <= 0 || tolerance < 0) {
        return {1, 0};
    }
    // Positions whose values decrease (largest) and increase (smallest) from head to tail,
    // in arrays sized from the length once and kept for the next call.
    static std::vector<std::int32_t> largestTable;
    static std::vector<std::int32_t> smallestTable;
    if (largestTable.size() < static_cast<std::size_t>(length)) {
        largestTable.resize(static_cast<std::size_t>(length));
        smallestTable.resize(static_cast<std::size_t>(length));
    }
    std::int32_t* const largest = largestTable.data();
    std::int32_t* const smallest = smallestTable.data();
    std::int32_t largestHead = 0;
    std::int32_t largestTail = 0;
    std::int32_t smallestHead = 0;
    std::int32_t smallestTail = 0;
    std::int32_t left = 0;
    std::int32_t bestLength = 0;
    std::int32_t bestEnd = 0;
    for (std::int32_t right = 0; right < length; ++right) {
        const std::int32_t value = values[right];
        while (largestTail > largestHead && values[largest[largestTail - 1]] <= value) {
            --largestTail;
        }
        largest[largestTail++] = right;
        while (smallestTail > smallestHead && values[smallest[smallestTail - 1]] >= value) {
            --smallestTail;
        }
        smallest[smallestTail++] = right;
        // The window keeps the best length: over the tolerance, its left end moves one on.
        if (values[largest[largestHead]] - values[smallest[smallestHead]] > tolerance) {
            if (largest[largestHead] == left) {
                ++largestHead;
            }
            if (smallest[smallestHead] == left) {
                ++smallestHead;
            }
            ++left;
        } else {
            ++bestLength;
            bestEnd = right + 1;
        }
    }
    return {bestEnd - bestLength + 1, bestEnd};
}

}  // namespace stable_stretch::bench
