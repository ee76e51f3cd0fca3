#pragma once
// Plain C++ byte lanes: the block number reader's layer one byte and one number at a time,
// for any processor; 64 byte tests a block, a loop over the digits a number.

#include <cstdint>

#include "reader/block_masks.hpp"

namespace stable_stretch {

struct PlainByteLanes {
    // Numbers converted by one call of convert.
    static constexpr int kBatch = 1;
    using Listed = ListedEnd;  // see block_masks.hpp

    static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

    static BlockMasks classify(const char* block) {
        BlockMasks masks;
        for (unsigned i = 0; i < kBlockBytes; ++i) {
            const char byte = block[i];
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (isDigit(byte)) {
                masks.digit |= bit;
            } else if (byte == ' ' || static_cast<unsigned char>(byte - '\t') <= '\r' - '\t') {
                masks.white |= bit;
            } else if (byte == '-' || byte == '+') {
                masks.sign |= bit;
                masks.minus |= byte == '-' ? bit : 0;
            }
        }
        return masks;
    }

    // See BlockNumbers::convert in block_parse_kernel.hpp.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        const char* const end = at + Listed::end(ends[0]);
        const char* first = end - 1;
        while (isDigit(first[-1])) {
            --first;
            if (end - first > static_cast<int>(kLongestRun)) {
                return 1;
            }
        }
        std::int64_t magnitude = 0;
        for (const char* digit = first; digit != end; ++digit) {
            magnitude = magnitude * 10 + (*digit - '0');
        }
        // The sign is not in the entry (see BlockNumbers::appendPlaces).
        const std::int64_t value = first[-1] == '-' ? -magnitude : magnitude;
        if (value < lowest || value > highest) {
            return 1;
        }
        values[0] = static_cast<std::int32_t>(value);
        return 0;
    }
};

}  // namespace stable_stretch
