#pragma once
// AVX2 byte lanes: a 64-byte block classified in two 32-byte halves, eight numbers converted
// a call, four at a time, two in each register's 128-bit halves, by masks and multiply-adds.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "reader/block_masks.hpp"

#ifndef __AVX2__
#error "byte_lanes_avx2.hpp belongs in a translation unit compiled for AVX2"
#endif

namespace stable_stretch {

struct Avx2ByteLanes {
    // Two groups of four a batch, so that the parse's work around each batch is shared by
    // eight numbers.
    static constexpr int kBatch = 8;
    using Listed = ListedEnd;  // see block_masks.hpp
    using Vec = __m256i;

    static Vec load(const char* from) {
        Vec v;
        std::memcpy(&v, from, sizeof v);  // an unaligned load, without a pointer cast
        return v;
    }
    static __m128i load16(const char* from) {
        __m128i v;
        std::memcpy(&v, from, sizeof v);
        return v;
    }
    static Vec broadcast(char c) { return _mm256_set1_epi8(c); }
    // Bytes of v at most `limit`, as unsigned.
    static Vec atMost(Vec v, char limit) {
        return _mm256_cmpeq_epi8(_mm256_min_epu8(v, broadcast(limit)), v);
    }
    static std::uint64_t bits(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
    struct HalfMasks {
        std::uint64_t digit, white, sign, minus;
    };
    // Bytes of v from `first` to `last`: moved to start at the lowest signed byte, so that
    // one signed compare tests the range.
    static Vec within(Vec v, char first, char last) {
        constexpr int kLowest = -128;
        return _mm256_cmpgt_epi8(broadcast(static_cast<char>(kLowest + (last - first) + 1)),
                                 _mm256_add_epi8(v, broadcast(static_cast<char>(kLowest - first))));
    }
    // kWhiteByLowNibble (block_masks.hpp) in each 128-bit half.
    static Vec whiteByLowNibble() { return _mm256_broadcastsi128_si256(load16(kWhiteByLowNibble)); }
    static HalfMasks classifyHalf(const char* from) {
        const Vec v = load(from);
        const Vec digit = within(v, '0', '9');
        const Vec white = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(whiteByLowNibble(), v), v);
        const Vec minus = _mm256_cmpeq_epi8(v, broadcast('-'));
        const Vec sign = _mm256_or_si256(minus, _mm256_cmpeq_epi8(v, broadcast('+')));
        return {bits(digit), bits(white), bits(sign), bits(minus)};
    }

    static BlockMasks classify(const char* block) {
        const HalfMasks low = classifyHalf(block);
        const HalfMasks high = classifyHalf(block + 32);
        return {low.digit | (high.digit << 32U), low.white | (high.white << 32U),
                low.sign | (high.sign << 32U), low.minus | (high.minus << 32U)};
    }

    // Two numbers, one in each 128-bit half, from the 16 bytes that end with their last
    // digits, turned round so that the last digit comes first: the run of digits is then
    // each half's trailing all-ones bytes of the digit mask, which one subtraction a 64-bit
    // lane finds. Each half's four 32-bit lanes hold what its number's digits spell four at
    // a time, last four first; bits 0 and 2 of `tooLong` are for its numbers; `minus` has
    // an all-ones byte in a half whose number a minus begins.
    struct Pair {
        Vec fours;
        Vec minus;
        std::uint32_t tooLong;
    };
    static Pair pair(const char* end0, const char* end1) {
        const Vec bytes =
            _mm256_setr_m128i(load16(end0 - kNumberBytes), load16(end1 - kNumberBytes));
        const Vec reversed = _mm256_shuffle_epi8(
            bytes, _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14,
                                    13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
        const Vec values = _mm256_sub_epi8(reversed, broadcast('0'));
        const Vec digit = atMost(values, 9);
        // Adding one to a lane carries through its trailing all-ones bytes; the high lane
        // of a half takes the carry only when the low lane is all digits. Subtracting all
        // ones adds one.
        const Vec ones = _mm256_set1_epi64x(-1);
        const Vec allDigits = _mm256_cmpeq_epi64(digit, ones);
        const Vec carryIn = _mm256_unpacklo_epi64(ones, allDigits);
        const Vec carried = _mm256_sub_epi64(digit, carryIn);
        const Vec run = _mm256_andnot_si256(carried, digit);
        // The carry stops in the byte before the run, its sign or white space, as a one.
        const Vec before = _mm256_cmpeq_epi8(carried, _mm256_set1_epi8(1));
        const Vec minus = _mm256_and_si256(before, _mm256_cmpeq_epi8(reversed, broadcast('-')));
        const Vec digits = _mm256_and_si256(run, values);
        const Vec pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x0A01));
        // All 16 bytes digits: a run longer than kLongestRun.
        const auto whole =
            static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(allDigits)));
        return {_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00640001)), minus,
                whole & (whole >> 1U) & 0b0101U};
    }

    // See BlockNumbers::convert in block_parse_kernel.hpp.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        return convertFour(at, ends, lowest, highest, values) |
               (convertFour(at, ends + 4, lowest, highest, values + 4) << 4U);
    }

    // Four numbers as convert takes eight.
    static std::uint32_t convertFour(const char* at, const std::uint32_t* ends, std::int64_t lowest,
                                     std::int64_t highest, std::int32_t* values) {
        // Numbers 0 and 2 in one register, 1 and 3 in the other: one pack then puts each
        // number's 64-bit lane in order, and the steps after it run once for all four.
        const Pair even = pair(at + Listed::end(ends[0]), at + Listed::end(ends[2]));
        const Pair odd = pair(at + Listed::end(ends[1]), at + Listed::end(ends[3]));
        return store(even, odd, lowest, highest, values) | even.tooLong | (odd.tooLong << 1U);
    }

    // Stores the four numbers of `even` (numbers 0 and 2) and `odd` (1 and 3), each negated
    // as its minus says, narrowed to 32 bits; returns a bit for each outside [lowest,
    // highest].
    static std::uint32_t store(const Pair& even, const Pair& odd, std::int64_t lowest,
                               std::int64_t highest, std::int32_t* values) {
        const Vec packed = _mm256_packus_epi32(even.fours, odd.fours);
        const Vec eights = _mm256_madd_epi16(packed, _mm256_set1_epi32(0x27100001));
        const Vec high =
            _mm256_mul_epu32(_mm256_srli_epi64(eights, 32), _mm256_set1_epi64x(100000000));
        const Vec magnitudes =
            _mm256_add_epi64(high, _mm256_and_si256(eights, _mm256_set1_epi64x(0xFFFFFFFF)));
        // The signs, in the order of the pack: the entries carry none (see
        // BlockNumbers::appendPlaces).
        const Vec minus = _mm256_or_si256(_mm256_unpacklo_epi64(even.minus, odd.minus),
                                          _mm256_unpackhi_epi64(even.minus, odd.minus));
        // All ones for a positive number, which p - (m ^ p) leaves as it is, and zero for a
        // negative one, which it negates.
        const Vec positive = _mm256_cmpeq_epi64(minus, _mm256_setzero_si256());
        const Vec signedValues = _mm256_sub_epi64(positive, _mm256_xor_si256(magnitudes, positive));
        const Vec outside =
            _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(lowest), signedValues),
                            _mm256_cmpgt_epi64(signedValues, _mm256_set1_epi64x(highest)));
        // The low 32 bits of each 64-bit value, in order.
        const Vec low =
            _mm256_permutevar8x32_epi32(signedValues, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        const __m128i packed32 = _mm256_castsi256_si128(low);
        std::memcpy(values, &packed32, sizeof packed32);
        return static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(outside)));
    }
};

}  // namespace stable_stretch
