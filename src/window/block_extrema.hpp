#pragma once
// Block extrema: the smallest and largest value of every block of 64 sequence values, and of
// every 64 such blocks, level on level, built in one pass; any window's range in O(64 x levels).

#include <cstdint>

#include "window/table_memory.hpp"

namespace stable_stretch {

class BlockExtrema {
public:
    static constexpr std::int32_t kBlockLength = 64;  // entries of a level a block folds
    static constexpr int kMostLevels = 6;             // 64^6 values exceed 2^31

    // Takes in sequence[0] to sequence[sequenceLength - 1]; must run again whenever they
    // change. False, with errno set, when the memory for the blocks cannot be had.
    // Precondition: sequenceLength >= 1.
    bool build();

    // Largest minus smallest of sequence[first] to sequence[last] (0-based, first <= last,
    // inside the sequence built), in 64 bits, so any 32-bit values are exact.
    [[nodiscard]] std::int64_t range(std::int32_t first, std::int32_t last) const;

    // What range(first, last) costs, in values read.
    [[nodiscard]] std::int64_t rangeCost() const {
        return std::int64_t{2} * kBlockLength * (levels_ + 1) + topEntries_;
    }

    [[nodiscard]] std::int32_t smallest() const { return smallest_; }
    [[nodiscard]] std::int32_t largest() const { return largest_; }

private:
    struct Level {
        const std::int32_t* minima;  // of each block of kBlockLength entries of the level below
        const std::int32_t* maxima;
        std::int32_t entries;
    };

    TableMemory memory_;
    Level level_[kMostLevels] = {};
    int levels_ = 0;  // above the values
    std::int32_t topEntries_ = 0;
    std::int32_t smallest_ = 0;  // of the whole sequence
    std::int32_t largest_ = 0;
};

// Those of the program-wide sequence, as last built.
extern BlockExtrema sequenceBlocks;

}  // namespace stable_stretch
