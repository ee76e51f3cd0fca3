#include "window/block_extrema.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "window/bulk_window_dispatch.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

namespace {

struct Extremes {
    std::int32_t smallest;
    std::int32_t largest;
};

// Plain loops over a run of values, which the compiler turns into vector code.
Extremes extremesOf(const std::int32_t* values, std::int32_t count, Extremes start) {
    for (std::int32_t i = 0; i < count; ++i) {
        start.smallest = std::min(start.smallest, values[i]);
        start.largest = std::max(start.largest, values[i]);
    }
    return start;
}

Extremes extremesOf(const std::int32_t* smallest, const std::int32_t* largest, std::int32_t count,
                    Extremes start) {
    for (std::int32_t i = 0; i < count; ++i) {
        start.smallest = std::min(start.smallest, smallest[i]);
        start.largest = std::max(start.largest, largest[i]);
    }
    return start;
}

constexpr Extremes kNoValue{std::numeric_limits<std::int32_t>::max(),
                            std::numeric_limits<std::int32_t>::min()};

}  // namespace

BlockExtrema sequenceBlocks;

void BlockExtrema::build() {
    const std::int32_t length = sequenceLength;
    assert(length >= 1 && length <= kStackCapacity);
    // In vectors, by the kernel variant the processor runs.
    const ValueRange whole =
        activeBulkWindowOps().blockExtrema(sequence, length, kBlockLength, blockMin_, blockMax_);
    smallest_ = whole.smallest;
    largest_ = whole.largest;
}

std::int64_t BlockExtrema::range(std::int32_t first, std::int32_t last) const {
    assert(first >= 0 && first <= last && last < sequenceLength);
    const std::int32_t firstBlock = first / kBlockLength;
    const std::int32_t lastBlock = last / kBlockLength;
    Extremes extremes = kNoValue;
    if (lastBlock - firstBlock < 2) {
        extremes = extremesOf(sequence + first, last - first + 1, extremes);
    } else {
        // The partial blocks at both ends value by value, the whole blocks between by block.
        const std::int32_t headEnd = (firstBlock + 1) * kBlockLength;
        const std::int32_t tailBegin = lastBlock * kBlockLength;
        extremes = extremesOf(sequence + first, headEnd - first, extremes);
        extremes = extremesOf(blockMin_ + firstBlock + 1, blockMax_ + firstBlock + 1,
                              lastBlock - firstBlock - 1, extremes);
        extremes = extremesOf(sequence + tailBegin, last - tailBegin + 1, extremes);
    }
    return std::int64_t{extremes.largest} - std::int64_t{extremes.smallest};
}

}  // namespace stable_stretch
