#pragma once
// Decimal block kernel: 64 bytes classified at once into bit masks (the integer kernel's four
// and the points), each number's end and point found by bit operations on them, then kBatch
// numbers converted at a time, already scaled, from 16 bytes placed by the point. Written once
// over a decimal layer (decimal_lanes_*.hpp); included by one translation unit per layer.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "reader/block_masks.hpp"
#include "reader/block_parse_dispatch.hpp"
#include "reader/block_parse_kernel.hpp"
#include "reader/decimal_parse_dispatch.hpp"

namespace stable_stretch::decimal {

template <class Lanes>
struct DecimalNumbers {
    using Bytes = typename Lanes::Bytes;
    using Listed = typename Bytes::Listed;
    using Places = block::BlockNumbers<Bytes>;
    static constexpr int kBatch = Lanes::kBatch;
    // Numbers found in one pass before they are converted, and room for what the listing
    // writes past them (see BlockNumbers).
    static constexpr std::size_t kListed = 256;
    static constexpr std::size_t kListRoom = Places::kListRoom;
    static_assert(kListed <= Places::kListed);

    // Each listed number has two entries (Listed) at the same index: `ends`, the white-space
    // byte after its last digit, with its sign where the layer lists one; `points`, its
    // point, or its end again when it has none.
    struct Lists {
        std::uint32_t ends[kListRoom];
        std::uint32_t points[kListRoom];
    };

    // Lists up to `wanted` numbers of [at, end): each white space, an optional sign, digits,
    // optionally a point and digits, and one white-space byte. Stops at the first byte that
    // breaks that form, at `end`, or once `wanted` are found; a number whose form such a byte
    // breaks is left out. Returns how many it listed.
    static int list(const char* at, const char* end, int wanted, Lists& lists) {
        const std::size_t span = static_cast<std::size_t>(end - at) < Places::kLongestSpan
                                     ? static_cast<std::size_t>(end - at)
                                     : Places::kLongestSpan;
        // The byte before `at` counts as white space.
        std::uint64_t whiteBefore = 1;
        std::uint64_t digitBefore = 0;
        std::uint64_t pointBefore = 0;
        std::uint64_t minusBefore = 0;
        // A run going on into the next block: of digits after a point, of digits and points
        // after a minus.
        std::uint64_t fractionGoesOn = 0;
        std::uint64_t negativeGoesOn = 0;
        int listed = 0;
        int points = 0;
        const auto listBlock = [&](const BlockMasks& masks, std::uint64_t point,
                                   std::uint64_t nextDigit, std::uint64_t beyond,
                                   std::size_t offset) {
            const std::uint64_t digit = masks.digit;
            const std::uint64_t digitAfter = (digit >> 1U) | (nextDigit << 63U);
            const std::uint64_t whitePrevious = (masks.white << 1U) | whiteBefore;
            const std::uint64_t digitPrevious = (digit << 1U) | digitBefore;
            // Adding a run's first bit to its mask carries through the run to the byte after
            // it: the ends of the digit runs after a point, and of the numbers after a minus.
            const std::uint64_t fractionStarts = ((point << 1U) | pointBefore) & digit;
            const std::uint64_t fractionCarried = digit + (fractionStarts | fractionGoesOn);
            const std::uint64_t fractionEnds = fractionCarried & ~digit;
            const std::uint64_t number = digit | point;
            const std::uint64_t negativeStarts = ((masks.minus << 1U) | minusBefore) & digit;
            const std::uint64_t negativeCarried = number + (negativeStarts | negativeGoesOn);
            const std::uint64_t negativeEnds = negativeCarried & ~number;
            // A sign follows white space and has a digit after it; a point has digits on
            // both sides, and the digits after it end in white space, not another point.
            const std::uint64_t broken = ~(masks.white | digit | masks.sign | point) |
                                         (masks.sign & ~(whitePrevious & digitAfter)) |
                                         (point & ~(digitPrevious & digitAfter)) |
                                         (fractionEnds & point) | beyond;
            std::uint64_t ends = masks.white & digitPrevious;
            // A number's point, or its end when it has none.
            std::uint64_t intEnds = point | (ends & ~fractionEnds);
            if (broken != 0) {
                const std::uint64_t before = (broken & (~broken + 1)) - 1;
                ends &= before;
                intEnds &= before;
            }
            const auto base = static_cast<std::uint32_t>(offset);
            listed = Places::appendPlaces(lists.ends, listed, ends, negativeEnds, base);
            points = Places::appendPlaces(lists.points, points, intEnds, 0, base);
            whiteBefore = masks.white >> 63U;
            digitBefore = digit >> 63U;
            pointBefore = point >> 63U;
            minusBefore = masks.minus >> 63U;
            fractionGoesOn = fractionCarried < digit ? 1 : 0;
            negativeGoesOn = negativeCarried < number ? 1 : 0;
            return broken == 0;
        };
        // As in BlockNumbers::list: whole blocks without the end test, each classifying the
        // next one ahead, then the last, partial block.
        const std::size_t whole = span - span % kBlockBytes;
        BlockMasks masks = Bytes::classify(at);
        std::uint64_t point = Lanes::points(at);
        std::size_t offset = 0;
        for (; offset < whole; offset += kBlockBytes) {
            __builtin_prefetch(at + (offset + Places::kPrefetchAhead < span
                                         ? offset + Places::kPrefetchAhead
                                         : 0));
            const BlockMasks next = Bytes::classify(at + offset + kBlockBytes);
            const std::uint64_t nextPoint = Lanes::points(at + offset + kBlockBytes);
            if (!listBlock(masks, point, next.digit & 1U, 0, offset) || listed >= wanted) {
                return listed < wanted ? listed : wanted;
            }
            masks = next;
            point = nextPoint;
        }
        if (offset < span) {
            listBlock(masks, point, 0, ~std::uint64_t{0} << (span - offset), offset);
        }
        return listed < wanted ? listed : wanted;
    }

    // Whether the listed number's fraction digits past `scale` are all zeros, so that its
    // value is that of the first `scale` ones.
    static bool zerosPastScale(const char* at, std::uint32_t end, std::uint32_t point,
                               unsigned scale) {
        const char* const last = at + Listed::end(end);
        for (const char* digit = at + Listed::end(point) + 1 + scale; digit < last; ++digit) {
            if (*digit != '0') {
                return false;
            }
        }
        return true;
    }

    static BlockParse parse(const char* at, const char* end, std::int32_t* targets,
                            std::int32_t count, unsigned scale) {
        const auto white = [](char c) {
            return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
        };
        if (at >= end || !white(*at) || scale > kMostBlockScale) {
            return {0, at};
        }
        const typename Lanes::Scale scaled(scale);
        Lists lists;
        std::int32_t values[static_cast<std::size_t>(kBatch)] = {};
        std::int32_t stored = 0;
        while (stored < count && at < end) {
            const std::int32_t left = count - stored;
            constexpr auto kMost = static_cast<std::int32_t>(kListed);
            const std::int32_t wanted = left < kMost ? left : kMost;
            const int listed = list(at, end, wanted, lists);
            if (listed == 0) {
                break;
            }
            // The last batch is filled up with copies of the last number.
            for (int i = listed; i % kBatch != 0; ++i) {
                lists.ends[i] = lists.ends[listed - 1];
                lists.points[i] = lists.points[listed - 1];
            }
            // Whole batches go straight to the targets, the last one, when not whole,
            // through `values`. A number refused (a long integer part, a value outside the
            // band, a fraction longer than the scale past zeros) ends the pass; what was
            // stored for it and after it is not counted.
            const int whole = listed - listed % kBatch;
            int taken = listed;
            for (int i = 0; i < listed; i += kBatch) {
                std::int32_t* const into = i < whole ? targets + stored + i : values;
                std::uint32_t longer = 0;
                std::uint32_t refused =
                    Lanes::convert(at, lists.ends + i, lists.points + i, scaled, into, longer);
                // Rare but for a series written with more digits than it needs, each
                // longer fraction is looked at on its own.
                for (longer &= ~refused; longer != 0; longer &= longer - 1) {
                    const int place = std::countr_zero(longer);
                    if (!zerosPastScale(at, lists.ends[i + place], lists.points[i + place],
                                        scale)) {
                        refused |= std::uint32_t{1} << static_cast<unsigned>(place);
                    }
                }
                if (refused != 0) {
                    const int first = i + std::countr_zero(refused);
                    taken = first < listed ? first : listed;
                    break;
                }
            }
            if (taken > whole) {
                for (int i = whole; i < taken; ++i) {
                    targets[stored + i] = values[i - whole];
                }
            }
            if (taken > 0) {
                stored += taken;
                at += Listed::end(lists.ends[taken - 1]);
            }
            if (taken < listed || listed < wanted) {
                break;
            }
        }
        return {stored, at};
    }
};

}  // namespace stable_stretch::decimal
