#pragma once
// What the byte layers of the block number reader share: the four classes of a 64-byte block
// as bit masks (bit i for byte i), and bit steps on masks of 16-bit groups, a few each.

#include <cstdint>

namespace stable_stretch {

inline constexpr unsigned kBlockBytes = 64;

// A listed number: twice the place of its end (the white-space byte after its last digit),
// plus one when a minus sign begins it. The sign is found with the ends, from the masks, by
// the layers that list by a compress instruction, where it costs nothing.
struct ListedNumber {
    static constexpr std::uint32_t entry(std::uint32_t end, bool negative) {
        return (end << 1U) | static_cast<std::uint32_t>(negative);
    }
    static constexpr std::uint32_t end(std::uint32_t entry) { return entry >> 1U; }
};

// A listed number as the other layers list it: the place of its end alone. Their convert
// reads the sign from the byte before the digits, which saves the listing three steps an
// entry, and the shift back saves the convert one.
struct ListedEnd {
    static constexpr std::uint32_t entry(std::uint32_t end, bool /*negative*/) { return end; }
    static constexpr std::uint32_t end(std::uint32_t entry) { return entry; }
};

// A number is converted from the 16 bytes that end with its last digit, so that the byte
// before its digits (its sign, or white space) is among them: longer runs (leading zeros)
// are converted a byte at a time.
inline constexpr unsigned kNumberBytes = 16;
inline constexpr unsigned kLongestRun = kNumberBytes - 1;

// White space by one look-up of each byte's low four bits in this table (a 16-byte byte
// shuffle) and a compare with the byte itself: the entry is the one white-space byte with
// those bits (' ' for 0, '\t' to '\r' for 9 to 13), else 0, which no byte with other low
// bits equals; the shuffle looks up 0 for a byte from 0x80 up.
inline constexpr char kWhiteByLowNibble[16] = {' ', 0,    0,    0,    0,    0,    0, 0,
                                               0,   '\t', '\n', '\v', '\f', '\r', 0, 0};

struct BlockMasks {
    std::uint64_t digit = 0;  // '0' to '9'
    std::uint64_t white = 0;  // white space as C's isspace in the "C" locale
    std::uint64_t sign = 0;   // '+' or '-'
    std::uint64_t minus = 0;  // '-'
};

// Masks of up to four 16-bit groups; bits 0 and 1 of a group are two numbers' bits.
struct NumberGroups {
    // Bits 0 and 1 of group g moved to bits 2g and 2g + 1: one multiplication gathers them,
    // no two products meeting in a bit.
    static constexpr unsigned lowestPairs(std::uint64_t bits) {
        return static_cast<unsigned>(((bits & 0x0003000300030003) * 0x0100040010004000) >> 56U);
    }
};

static_assert(NumberGroups::lowestPairs(0xFFFE000100020003) == 0b10011011);

}  // namespace stable_stretch
