#pragma once
// A tolerance given as a decimal, brought to the series' scale exactly: the largest whole
// number of scaled units it allows, clamped to 32 bits; one pass over its text.

#include <cstdint>
#include <string_view>

namespace stable_stretch {

// For `text`, a decimal (isDecimal), and the series scaled by 10^scale: the largest whole
// number at most text times 10^scale (so exactly the ranges within the tolerance stay
// within it, ranges being whole numbers once scaled), clamped to 2147483647, which no range
// within the band reaches; -1 for any negative tolerance other than zero, which no range is
// within either.
inline std::int32_t scaledTolerance(std::string_view text, std::uint64_t scale) {
    constexpr std::uint64_t kLargest = 2147483647;
    bool negative = false;
    bool nonZero = false;
    bool inFraction = false;
    std::uint64_t fractionTaken = 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c == '-' || c == '+') {
            negative = c == '-';
        } else if (c == '.') {
            inFraction = true;
        } else {
            nonZero = nonZero || c != '0';
            // Digits past the scale only ever add less than one unit: the floor drops them.
            if (inFraction && fractionTaken == scale) {
                continue;
            }
            fractionTaken += inFraction ? 1 : 0;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            value = value < kLargest ? value : kLargest;
        }
    }
    // The fraction written shorter than the scale.
    for (; fractionTaken < scale && value != 0 && value < kLargest; ++fractionTaken) {
        value = value * 10 < kLargest ? value * 10 : kLargest;
    }
    if (negative && nonZero) {
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace stable_stretch
