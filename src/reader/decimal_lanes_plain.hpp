#pragma once
// Plain C++ decimal lanes: the decimal kernel's layer one byte and one number at a time, for
// any processor; 64 byte tests a block's points, a loop over the digits a number.

#include <cstdint>

#include "reader/block_masks.hpp"
#include "reader/byte_lanes_plain.hpp"

namespace stable_stretch {

struct PlainDecimalLanes {
    using Bytes = PlainByteLanes;
    using Listed = Bytes::Listed;
    static constexpr int kBatch = 1;

    static std::uint64_t points(const char* block) {
        std::uint64_t found = 0;
        for (unsigned i = 0; i < kBlockBytes; ++i) {
            found |= static_cast<std::uint64_t>(block[i] == '.') << i;
        }
        return found;
    }

    // Digits after the point, as the kernel gives them for a pass.
    struct Scale {
        explicit Scale(unsigned scale) : digits(scale) {}
        std::int64_t digits;
    };

    // Converts one listed number (see DecimalNumbers in decimal_parse_kernel.hpp) into its
    // value times 10^scale; returns 1, storing nothing, when it refuses it: more integer
    // digits than 14 less the scale (as the vector layers), a value outside the band. Sets
    // `longer` to 1 when it has more fraction digits than the scale, its value then that of
    // its first `scale` ones.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends,
                                 const std::uint32_t* points, const Scale& scale,
                                 std::int32_t* values, std::uint32_t& longer) {
        const char* const point = at + Listed::end(points[0]);
        const char* const end = at + Listed::end(ends[0]);
        const std::int64_t fraction = end > point ? end - point - 1 : 0;
        longer = fraction > scale.digits ? 1 : 0;
        const char* first = point;
        while (Bytes::isDigit(first[-1])) {
            --first;
            if (point - first > static_cast<std::int64_t>(kLongestRun) - 1 - scale.digits) {
                return 1;
            }
        }
        std::int64_t magnitude = 0;
        for (const char* digit = first; digit != point; ++digit) {
            magnitude = magnitude * 10 + (*digit - '0');
        }
        for (std::int64_t i = 1; i <= scale.digits; ++i) {
            magnitude = magnitude * 10 + (i <= fraction ? point[i] - '0' : 0);
        }
        constexpr std::int64_t kBand = 1000000000;
        if (magnitude > kBand) {
            return 1;
        }
        // The sign is not in the entry (see BlockNumbers::appendPlaces).
        values[0] = static_cast<std::int32_t>(first[-1] == '-' ? -magnitude : magnitude);
        return 0;
    }
};

}  // namespace stable_stretch
