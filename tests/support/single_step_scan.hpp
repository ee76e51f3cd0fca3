#pragma once
// The sweep as single queue steps: a window that never shrinks below the best length, one
// pushBack, windowRange and maybe popFront a value. The bulk kernel must match it exactly.

#include <cstdint>

#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::testing {

inline AnswerPair singleStepScanLongestWindow(std::int32_t tolerance) {
    const std::int32_t length = sequenceLength;
    if (length <= 0 || tolerance < 0) {
        return {1, 0};
    }
    WindowQueue& window = windowQueue();
    std::int32_t bestLength = 0;
    std::int32_t bestEnd = 0;
    for (std::int32_t right = 0; right < length; ++right) {
        window.pushBack(sequence[right]);
        if (window.windowRange() > tolerance) {
            window.popFront();
        } else {
            ++bestLength;
            bestEnd = right + 1;
        }
    }
    for (std::int32_t i = 0; i < bestLength; ++i) {
        window.popFront();
    }
    return {bestEnd - bestLength + 1, bestEnd};
}

}  // namespace stable_stretch::testing
