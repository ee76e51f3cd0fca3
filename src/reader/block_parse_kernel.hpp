#pragma once
// Block number kernel: 64 bytes classified at once into bit masks, every number's end found
// by bit operations on them, then kBatch numbers converted at a time from the 16 bytes that
// end with each. Written once over a byte layer (byte_lanes_plain.hpp, byte_lanes_avx2.hpp,
// byte_lanes_avx512.hpp, byte_lanes_avx512vbmi2.hpp); this header is included by one
// translation unit per layer.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reader/block_masks.hpp"
#include "reader/block_parse_dispatch.hpp"

namespace stable_stretch::block {

template <class Bytes>
struct BlockNumbers {
    static constexpr int kBatch = Bytes::kBatch;
    // How an entry of the list stands for a number (ListedNumber or ListedEnd).
    using Listed = typename Bytes::Listed;
    // Numbers found in one pass before they are converted. The list has room for one more
    // block's worth, for the places written ahead of the count, and for a batch of copies
    // after the last.
    static constexpr std::size_t kListed = 256;
    static constexpr std::size_t kUnrolled = 8;
    static constexpr std::size_t kListRoom = kListed + kBlockBytes + kUnrolled + kBatch;
    // How far ahead of the block being listed the bytes are prefetched.
    static constexpr std::size_t kPrefetchAhead = 4096;
    // Entries, twice an offset, stay within 32 bits.
    static constexpr std::size_t kLongestSpan = std::size_t{1} << 30U;

    // Appends the entry (Listed) of `base` plus the place of each set bit of `bits`,
    // lowest first, to to[count...] and returns the new count. The first eight are written
    // whatever their number (past the count when fewer), so that the usual block costs no
    // mispredicted branch. A layer that lists places by a compress instruction does so
    // instead, and puts in each entry its sign, the bit at the same place of `negative`,
    // at no cost; here the sign would take three steps an entry, and the layer's convert
    // reads it from the byte before the digits instead.
    static int appendPlaces(std::uint32_t* to, int count, std::uint64_t bits,
                            std::uint64_t negative, std::uint32_t base) {
        if constexpr (requires { Bytes::appendPlaces(to, count, bits, negative, base); }) {
            return Bytes::appendPlaces(to, count, bits, negative, base);
        }
        static_cast<void>(negative);
        const int added = std::popcount(bits);
        std::uint32_t* const out = to + count;
        const std::uint32_t first = Listed::entry(base, false);
        const auto next = [&] {
            // 64 once the bits are used up: the entries written past the count are not read.
            const auto place = static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
            std::uint32_t entry = first + Listed::entry(place, false);
            // Hidden from the compiler, which would otherwise branch out once the bits are
            // used up (the entries after are then all alike), a branch the count
            // mispredicts, or gather the entries in a vector register.
            __asm__("" : "+r"(entry), "+r"(bits));
            return entry;
        };
        for (std::size_t i = 0; i < kUnrolled; ++i) {
            out[i] = next();
        }
        for (auto i = static_cast<int>(kUnrolled); i < added; ++i) {
            out[i] = next();
        }
        return count + added;
    }

    // Lists the ends (the white-space byte after the last digit) and signs of up to `wanted`
    // numbers (Listed entries) of
    // [at, end): each white space, an optional sign, a digit run and one white-space byte,
    // the first of them allowed to start at `at` directly. Stops at the first byte that
    // breaks that form, at `end`, or once `wanted` are found; a number whose run stops at
    // such a byte is left out. Returns how many it listed.
    static int list(const char* at, const char* end, int wanted, std::uint32_t* ends) {
        const std::size_t span = static_cast<std::size_t>(end - at) < kLongestSpan
                                     ? static_cast<std::size_t>(end - at)
                                     : kLongestSpan;
        std::uint64_t whiteBefore = 1;  // the byte before `at` counts as white space
        std::uint64_t digitBefore = 0;
        // A run of digits after a minus, going on into the next block.
        std::uint64_t minusBefore = 0;
        std::uint64_t negativeGoesOn = 0;
        int listed = 0;
        // Lists one block; `digitAfter63` is whether the byte after it is a digit, `beyond`
        // its bytes past the end. False once the form is broken.
        const auto listBlock = [&](const BlockMasks& masks, std::uint64_t digitAfter63,
                                   std::uint64_t beyond, std::size_t offset) {
            const std::uint64_t digitAfter = (masks.digit >> 1U) | (digitAfter63 << 63U);
            const std::uint64_t whitePrevious = (masks.white << 1U) | whiteBefore;
            const std::uint64_t digitPrevious = (masks.digit << 1U) | digitBefore;
            // A sign must follow white space and have a digit after it.
            const std::uint64_t broken = ~(masks.white | masks.digit | masks.sign) |
                                         (masks.sign & ~(whitePrevious & digitAfter)) | beyond;
            std::uint64_t runEnds = masks.white & digitPrevious;
            if (broken != 0) {
                runEnds &= (broken & (~broken + 1)) - 1;
            }
            // Adding a run's first bit to the digit mask carries through the run to the byte
            // after it: done for the runs after a minus, that marks their ends.
            const std::uint64_t negativeStarts = ((masks.minus << 1U) | minusBefore) & masks.digit;
            const std::uint64_t carried = masks.digit + (negativeStarts | negativeGoesOn);
            const std::uint64_t negativeEnds = carried & ~masks.digit;
            listed = appendPlaces(ends, listed, runEnds, negativeEnds,
                                  static_cast<std::uint32_t>(offset));
            whiteBefore = masks.white >> 63U;
            digitBefore = masks.digit >> 63U;
            minusBefore = masks.minus >> 63U;
            negativeGoesOn = carried < masks.digit ? 1 : 0;
            return broken == 0;
        };
        // The whole blocks need no test for the end, and each classifies the next one ahead
        // (at most the 64 bytes after `end`, which may be read), so that its loads and
        // compares overlap this block's listing; the last, partial block is listed apart.
        const std::size_t whole = span - span % kBlockBytes;
        BlockMasks masks = Bytes::classify(at);
        std::size_t offset = 0;
        for (; offset < whole; offset += kBlockBytes) {
            // The hardware's prefetch stops at each 4 KiB page: bytes from memory (a mapped
            // file) are asked for a page ahead, within what was given.
            __builtin_prefetch(at + (offset + kPrefetchAhead < span ? offset + kPrefetchAhead : 0));
            const BlockMasks next = Bytes::classify(at + offset + kBlockBytes);
            if (!listBlock(masks, next.digit & 1U, 0, offset) || listed >= wanted) {
                return listed < wanted ? listed : wanted;
            }
            masks = next;
        }
        if (offset < span) {
            // Byte 63 is past the end, so whatever follows the block breaks nothing.
            listBlock(masks, 0, ~std::uint64_t{0} << (span - offset), offset);
        }
        return listed < wanted ? listed : wanted;
    }

    // Converts kBatch listed numbers (Listed entries) into values, `lowest` at most
    // `highest`; returns a bit for each number it refuses:
    // a run longer than kLongestRun, a value outside [lowest, highest]. The values of refused
    // numbers are unspecified.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        return Bytes::convert(at, ends, lowest, highest, values);
    }

    // A listed number the layer refused, one byte at a time: its digit run may be of any
    // length (leading zeros). Stores its value and returns true when it is within the band.
    static bool convertLong(const char* at, std::uint32_t entry, std::int64_t lowest,
                            std::int64_t highest, std::int32_t& value) {
        const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
        const char* const last = at + Listed::end(entry);
        const char* first = last - 1;
        // The run started at `at` at the earliest, and the byte before it is no digit.
        while (isDigit(first[-1])) {
            --first;
        }
        // A listed run follows a minus only when that minus is its sign.
        const bool negative = first[-1] == '-';
        while (first != last - 1 && *first == '0') {
            ++first;
        }
        constexpr std::ptrdiff_t kLongestInBand = 10;
        if (last - first > kLongestInBand) {
            return false;
        }
        std::int64_t magnitude = 0;
        for (; first != last; ++first) {
            magnitude = magnitude * 10 + (*first - '0');
        }
        const std::int64_t result = negative ? -magnitude : magnitude;
        if (result < lowest || result > highest) {
            return false;
        }
        value = static_cast<std::int32_t>(result);
        return true;
    }

    static BlockParse parse(const char* at, const char* end, std::int32_t* targets,
                            std::int32_t count, std::int32_t lowest, std::int32_t highest) {
        // A number is read back from its end to the byte before its digits: one whose digits
        // start at `at` is left to the byte-at-a-time path unless that byte is below '0' (a
        // layer may take any byte from '0' up for a digit there) and no minus. Every other
        // run follows white space or a sign, both below '0'.
        const auto digitAt = [](const char* c) {
            return static_cast<unsigned char>(*c - '0') <= 9;
        };
        // An empty band takes no number, and a layer may test a band by its width.
        if ((at < end && digitAt(at) &&
             (static_cast<unsigned char>(at[-1]) >= '0' || at[-1] == '-')) ||
            lowest > highest) {
            return {0, at};
        }
        std::uint32_t ends[kListRoom];
        std::int32_t values[static_cast<std::size_t>(kBatch)];
        std::int32_t stored = 0;
        while (stored < count && at < end) {
            const std::int32_t left = count - stored;
            constexpr auto kMost = static_cast<std::int32_t>(kListed);
            const std::int32_t wanted = left < kMost ? left : kMost;
            const int listed = list(at, end, wanted, ends);
            if (listed == 0) {
                break;
            }
            // The last batch is filled up with copies of the last number.
            for (int i = listed; i % kBatch != 0; ++i) {
                ends[i] = ends[listed - 1];
            }
            // Whole batches go straight to the targets, what they held kept aside to be put
            // back past a refused number; the last batch, when not whole, goes through
            // `values`.
            const int whole = listed - listed % kBatch;
            int taken = listed;
            for (int i = 0; i < listed; i += kBatch) {
                std::int32_t* const into = i < whole ? targets + stored + i : values;
                std::int32_t held[static_cast<std::size_t>(kBatch)];
                std::memcpy(held, into, sizeof held);
                std::uint32_t refused = convert(at, ends + i, lowest, highest, into);
                // Long runs are rare: each is converted on its own, and only a number
                // outside the band stops the pass.
                for (; refused != 0; refused &= refused - 1) {
                    const int place = std::countr_zero(refused);
                    if (i + place >= listed ||
                        !convertLong(at, ends[i + place], lowest, highest, into[place])) {
                        break;
                    }
                }
                if (refused != 0) {
                    const int first = std::countr_zero(refused);
                    std::memcpy(into + first, held + first,
                                static_cast<std::size_t>(kBatch - first) * sizeof held[0]);
                    taken = i + first < listed ? i + first : listed;
                    break;
                }
            }
            if (taken > 0) {
                if (taken > whole) {
                    std::memcpy(targets + stored + whole, values,
                                static_cast<std::size_t>(taken - whole) * sizeof values[0]);
                }
                stored += taken;
                at += Listed::end(ends[taken - 1]);
            }
            if (taken < listed || listed < wanted) {
                break;
            }
        }
        return {stored, at};
    }
};

}  // namespace stable_stretch::block
