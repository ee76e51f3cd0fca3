#pragma once
// Block number kernel: 64 bytes classified at once into bit masks, every number's first
// digit and end found by bit operations on them, then kBatch numbers converted at a time.
// Written once over a byte layer (byte_lanes_plain.hpp, byte_lanes_avx2.hpp,
// byte_lanes_avx512.hpp); this header is included by one translation unit per layer.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/block_masks.hpp"
#include "driver/block_parse.hpp"

namespace stable_stretch::block {

template <class Bytes>
struct BlockNumbers {
    static constexpr int kBatch = Bytes::kBatch;
    // Numbers found in one pass before they are converted; the lists have room for one more
    // block's worth and for a batch's padding.
    static constexpr std::size_t kListed = 256;
    static constexpr std::size_t kListRoom = kListed + kBlockBytes + kBatch;
    // Offsets stay below the sign bit of a start.
    static constexpr std::size_t kLongestSpan = std::size_t{1} << 30U;

    struct Lists {
        std::uint32_t starts[kListRoom];  // first digit, kNegativeBit for a minus before it
        std::uint32_t ends[kListRoom];    // the white-space byte after the last digit
    };

    // Appends `base` plus the place of each set bit of `bits`, lowest first, with the bit of
    // `flags` at that place moved to kNegativeBit.
    static int appendPlaces(std::uint32_t* to, int count, std::uint64_t bits, std::uint32_t base,
                            std::uint64_t flags) {
        while (bits != 0) {
            const auto place = static_cast<unsigned>(std::countr_zero(bits));
            to[count++] = (base + place) | (static_cast<std::uint32_t>(flags >> place) << 31U);
            bits &= bits - 1;
        }
        return count;
    }

    // Lists up to `wanted` numbers of [at, end): each white space, an optional sign, a digit
    // run and one white-space byte, the first of them allowed to start at `at` directly.
    // Stops at the first byte that breaks that form, at `end`, or once `wanted` are found;
    // a number whose run stops at such a byte is left out. Returns how many it listed.
    static int list(const char* at, const char* end, int wanted, Lists& lists) {
        const std::size_t span = static_cast<std::size_t>(end - at) < kLongestSpan
                                     ? static_cast<std::size_t>(end - at)
                                     : kLongestSpan;
        std::uint64_t whiteBefore = 1;  // the byte before `at` counts as white space
        std::uint64_t digitBefore = 0;
        std::uint64_t minusBefore = 0;
        int starts = 0;
        int ends = 0;
        for (std::size_t offset = 0; offset < span && ends < wanted; offset += kBlockBytes) {
            const char* const block = at + offset;
            const BlockMasks masks = Bytes::classify(block);
            const std::size_t left = span - offset;
            const std::uint64_t beyond = left < kBlockBytes ? ~std::uint64_t{0} << left : 0;
            const auto nextByte = static_cast<unsigned char>(block[kBlockBytes]);
            const std::uint64_t digitAfter =
                (masks.digit >> 1U) |
                (static_cast<std::uint64_t>(static_cast<unsigned char>(nextByte - '0') <= 9)
                 << 63U);
            const std::uint64_t tokenStart = ~masks.white & ((masks.white << 1U) | whiteBefore);
            const std::uint64_t digitPrevious = (masks.digit << 1U) | digitBefore;
            // A sign must begin its token and have a digit after it.
            const std::uint64_t broken = ~(masks.white | masks.digit | masks.sign) |
                                         (masks.sign & ~(tokenStart & digitAfter)) | beyond;
            const std::uint64_t before = (broken & (~broken + 1)) - 1;
            const std::uint64_t runStarts = masks.digit & ~digitPrevious & before;
            const std::uint64_t runEnds = masks.white & digitPrevious & before;
            const std::uint64_t negative = (masks.minus << 1U) | minusBefore;
            const auto base = static_cast<std::uint32_t>(offset);
            starts = appendPlaces(lists.starts, starts, runStarts, base, negative);
            ends = appendPlaces(lists.ends, ends, runEnds, base, 0);
            if (broken != 0) {
                break;
            }
            whiteBefore = masks.white >> 63U;
            digitBefore = masks.digit >> 63U;
            minusBefore = masks.minus >> 63U;
        }
        return ends < wanted ? ends : wanted;
    }

    // Converts kBatch listed numbers from their places in the lists into values; returns a
    // bit for each number it refuses: a run longer than kLongestRun, a value outside
    // [lowest, highest]. The values of refused numbers are unspecified.
    static std::uint32_t convert(const char* at, const std::uint32_t* starts,
                                 const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        return Bytes::convert(at, starts, ends, lowest, highest, values);
    }

    static BlockParse parse(const char* at, const char* end, std::int32_t* targets,
                            std::int32_t count, std::int32_t lowest, std::int32_t highest) {
        Lists lists;
        std::int32_t values[kListed + static_cast<std::size_t>(kBatch)];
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
                lists.starts[i] = lists.starts[listed - 1];
                lists.ends[i] = lists.ends[listed - 1];
            }
            int taken = listed;
            for (int i = 0; i < listed; i += kBatch) {
                const std::uint32_t refused =
                    convert(at, lists.starts + i, lists.ends + i, lowest, highest, values + i);
                if (refused != 0) {
                    const int first = i + std::countr_zero(refused);
                    taken = first < listed ? first : listed;
                    break;
                }
            }
            if (taken > 0) {
                std::memcpy(targets + stored, values,
                            static_cast<std::size_t>(taken) * sizeof values[0]);
                stored += taken;
                at += lists.ends[taken - 1];
            }
            if (taken < listed || listed < wanted) {
                break;
            }
        }
        return {stored, at};
    }
};

}  // namespace stable_stretch::block
