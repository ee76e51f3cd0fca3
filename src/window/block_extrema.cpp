#include "window/block_extrema.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "window/window_scan.hpp"

#if defined(__x86_64__)
#define STABLE_STRETCH_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define STABLE_STRETCH_VECTOR_CLONES
#endif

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

// Fills the extrema of each block and returns those of all of them. Without AVX2, x86-64 has
// no vector minimum of 32-bit integers and this takes half a sweep's time, with it a sixth: the
// processor chooses among the clones when the program is loaded.
STABLE_STRETCH_VECTOR_CLONES
Extremes fillBlocks(const std::int32_t* values, std::int32_t length, std::int32_t* blockMin,
                    std::int32_t* blockMax) {
    constexpr std::int32_t kBlock = BlockExtrema::kBlockLength;
    Extremes whole = kNoValue;
    std::int32_t block = 0;
    for (; (block + 1) * kBlock <= length; ++block) {
        Extremes extremes = kNoValue;
        for (std::int32_t i = block * kBlock; i < (block + 1) * kBlock; ++i) {
            extremes.smallest = std::min(extremes.smallest, values[i]);
            extremes.largest = std::max(extremes.largest, values[i]);
        }
        blockMin[block] = extremes.smallest;
        blockMax[block] = extremes.largest;
        whole = {std::min(whole.smallest, extremes.smallest),
                 std::max(whole.largest, extremes.largest)};
    }
    if (const std::int32_t begin = block * kBlock; begin < length) {  // the last block, short
        const Extremes extremes = extremesOf(values + begin, length - begin, kNoValue);
        blockMin[block] = extremes.smallest;
        blockMax[block] = extremes.largest;
        whole = {std::min(whole.smallest, extremes.smallest),
                 std::max(whole.largest, extremes.largest)};
    }
    return whole;
}

}  // namespace

BlockExtrema sequenceBlocks;

void BlockExtrema::build() {
    const std::int32_t length = sequenceLength;
    assert(length >= 1 && length <= kStackCapacity);
    const Extremes whole = fillBlocks(sequence, length, blockMin_, blockMax_);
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
