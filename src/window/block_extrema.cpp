/*
 * Builds a pyramid of block minima and maxima over the program-wide sequence, then answers window
 * ranges from it. build first sizes every level and reserves one buffer. It fills level 0 through
 * the active bulk kernel and each higher level by folding 64 entries of the level below, then
 * takes the whole sequence's extremes from the top. range climbs the levels: at each one it folds
 * the partial blocks at both ends and narrows to the whole blocks between. build must run before
 * range, since level_ points into memory_.
 */
#include "window/block_extrema.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>

#include "window/bulk_window_dispatch.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

namespace {

struct Extremes {
    std::int32_t smallest;
    std::int32_t largest;
};

// The identity of the fold: any real value replaces both fields, and folding zero entries returns
// it unchanged.
constexpr Extremes kNoValue{std::numeric_limits<std::int32_t>::max(),
                            std::numeric_limits<std::int32_t>::min()};

// A plain loop over a run of entries, which the compiler turns into vector code.
Extremes extremesOf(const std::int32_t* smallest, const std::int32_t* largest, std::int32_t count,
                    Extremes start) {
    for (std::int32_t i = 0; i < count; ++i) {
        start.smallest = std::min(start.smallest, smallest[i]);
        start.largest = std::max(start.largest, largest[i]);
    }
    return start;
}

// Ceiling division: 130 entries give (130 + 63) / 64 = 2 full blocks plus one of 2 entries, so 3.
constexpr std::int32_t blocksOf(std::int32_t entries) {
    return (entries + BlockExtrema::kBlockLength - 1) / BlockExtrema::kBlockLength;
}

}  // namespace

BlockExtrema sequenceBlocks;

bool BlockExtrema::build() {
    const std::int32_t length = sequenceLength;
    assert(length >= 1);
    // Levels while the one below holds more than a block: the top one then holds at most 64.
    int levels = 0;
    std::size_t bytes = 0;
    // For 5000 values: level 1 holds 79 entries, still over 64, so level 2 holds 2 and the loop
    // stops. That gives 2 levels and 2*79*4 + 2*2*4 = 648 bytes. With 64 values or fewer there are
    // no levels and no bytes.
    for (std::int32_t entries = length; entries > kBlockLength && levels < kMostLevels; ++levels) {
        entries = blocksOf(entries);
        bytes += 2 * static_cast<std::size_t>(entries) * sizeof(std::int32_t);
    }
    if (!memory_.reserve(bytes == 0 ? 1 : bytes)) {
        // With levels_ zero, range reads the values directly and never follows pointers into
        // memory that was not built.
        levels_ = 0;
        return false;
    }
    auto* at = static_cast<std::int32_t*>(memory_.data());
    const std::int32_t* belowMin = sequence;
    const std::int32_t* belowMax = sequence;
    std::int32_t below = length;
    for (int level = 0; level < levels; ++level) {
        const std::int32_t entries = blocksOf(below);
        std::int32_t* const minima = at;
        // Each level's maxima follow its minima in the same buffer.
        std::int32_t* const maxima = at + entries;
        at += 2 * static_cast<std::size_t>(entries);
        if (level == 0) {  // over the values, in vectors, by the kernel variant the processor runs
            // The kernel's returned whole-sequence extremes are dropped; they are recomputed from
            // the top level below.
            activeBulkWindowOps().blockExtrema(sequence, length, kBlockLength, minima, maxima);
        } else {
            for (std::int32_t block = 0; block < entries; ++block) {
                const std::int32_t first = block * kBlockLength;
                const Extremes folded = extremesOf(belowMin + first, belowMax + first,
                                                   std::min(kBlockLength, below - first), kNoValue);
                minima[block] = folded.smallest;
                maxima[block] = folded.largest;
            }
        }
        level_[level] = {minima, maxima, entries};
        belowMin = minima;
        belowMax = maxima;
        below = entries;
    }
    levels_ = levels;
    topEntries_ = below;
    // With no levels this folds the values themselves.
    const Extremes whole = extremesOf(belowMin, belowMax, below, kNoValue);
    smallest_ = whole.smallest;
    largest_ = whole.largest;
    return true;
}

std::int64_t BlockExtrema::range(std::int32_t first, std::int32_t last) const {
    assert(first >= 0 && first <= last && last < sequenceLength);
    // The partial blocks at both ends entry by entry, the whole blocks between them one level up.
    Extremes extremes = kNoValue;
    const std::int32_t* minima = sequence;
    const std::int32_t* maxima = sequence;
    for (int level = 0;; ++level) {
        const std::int32_t firstBlock = first / kBlockLength;
        const std::int32_t lastBlock = last / kBlockLength;
        // Example: first 10, last 300 spans blocks 0 to 4. The head 10..63 and the tail 256..300
        // are folded here, then blocks 1..3 are read as entries 1..3 of level 1. There, blocks 0
        // and 0 differ by less than 2, so those entries are folded directly.
        if (level == levels_ || lastBlock - firstBlock < 2) {
            extremes = extremesOf(minima + first, maxima + first, last - first + 1, extremes);
            break;
        }
        const std::int32_t headEnd = (firstBlock + 1) * kBlockLength;
        const std::int32_t tailBegin = lastBlock * kBlockLength;
        extremes = extremesOf(minima + first, maxima + first, headEnd - first, extremes);
        extremes =
            extremesOf(minima + tailBegin, maxima + tailBegin, last - tailBegin + 1, extremes);
        first = firstBlock + 1;
        last = lastBlock - 1;
        minima = level_[level].minima;
        maxima = level_[level].maxima;
    }
    // In 64 bits, since 2147483647 minus -2147483648 is 4294967295, which no 32-bit value holds.
    return std::int64_t{extremes.largest} - std::int64_t{extremes.smallest};
}

}  // namespace stable_stretch
