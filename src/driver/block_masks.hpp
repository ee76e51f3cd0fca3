#pragma once
// What the byte layers of the block number reader share: the four classes of a 64-byte block
// as bit masks (bit i for byte i), and how a number's place is written in the position lists.

#include <cstdint>

namespace stable_stretch {

inline constexpr unsigned kBlockBytes = 64;

// Digit runs longer than this are left to the byte-at-a-time path: a number is converted
// from the 16 bytes that start at its first digit.
inline constexpr std::uint32_t kLongestRun = 16;

// A start in the position lists: the offset of the number's first digit, and this bit when
// a minus sign stands before it.
inline constexpr std::uint32_t kNegativeBit = std::uint32_t{1} << 31U;
inline constexpr std::uint32_t kOffsetBits = kNegativeBit - 1;

// Byte shuffles that move a number's first `length` bytes (row `length`) to the end of 16,
// clearing the bytes before them (a control byte with its top bit set clears).
struct DigitAlignment {
    alignas(16) std::uint8_t rows[kLongestRun + 1][16];
};
inline constexpr DigitAlignment kDigitAlignment = [] {
    DigitAlignment table{};
    for (unsigned length = 0; length <= kLongestRun; ++length) {
        for (unsigned j = 0; j < 16; ++j) {
            const unsigned first = 16 - length;
            table.rows[length][j] = static_cast<std::uint8_t>(j >= first ? j - first : 0x80);
        }
    }
    return table;
}();

struct BlockMasks {
    std::uint64_t digit = 0;  // '0' to '9'
    std::uint64_t white = 0;  // white space as C's isspace in the "C" locale
    std::uint64_t sign = 0;   // '+' or '-'
    std::uint64_t minus = 0;  // '-'
};

}  // namespace stable_stretch
