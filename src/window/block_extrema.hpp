#pragma once
// Block extrema: the smallest and largest value of every block of 64 sequence values, built in
// one pass, so that the range of any window costs O(length / 64 + 128) reads; 75 KB static.

#include <cstdint>

#include "window/min_max_stack.hpp"

namespace stable_stretch {

class BlockExtrema {
public:
    static constexpr std::int32_t kBlockLength = 64;

    // Takes in sequence[0] to sequence[sequenceLength - 1]; must run again whenever they
    // change. Precondition: 1 <= sequenceLength <= kStackCapacity.
    void build();

    // Largest minus smallest of sequence[first] to sequence[last] (0-based, first <= last,
    // inside the sequence built), in 64 bits, so any 32-bit values are exact.
    [[nodiscard]] std::int64_t range(std::int32_t first, std::int32_t last) const;

    [[nodiscard]] std::int32_t smallest() const { return smallest_; }
    [[nodiscard]] std::int32_t largest() const { return largest_; }

private:
    static constexpr std::int32_t kBlocks = (kStackCapacity + kBlockLength - 1) / kBlockLength;

    std::int32_t blockMin_[kBlocks];
    std::int32_t blockMax_[kBlocks];
    std::int32_t smallest_ = 0;  // of the whole sequence
    std::int32_t largest_ = 0;
};

// Those of the program-wide sequence, as last built.
extern BlockExtrema sequenceBlocks;

}  // namespace stable_stretch
