#pragma once
// AVX2 decimal lanes: a block's points found by two compares, eight numbers converted a call,
// four at a time, two in each register's 128-bit halves, each from the 16 bytes that end
// `scale` bytes past its point, turned round with the point left out: its value comes out
// scaled.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "reader/block_masks.hpp"
#include "reader/byte_lanes_avx2.hpp"

#ifndef __AVX2__
#error "decimal_lanes_avx2.hpp belongs in a translation unit compiled for AVX2"
#endif

namespace stable_stretch {

struct Avx2DecimalLanes {
    using Bytes = Avx2ByteLanes;
    using Listed = ListedEnd;  // see block_masks.hpp
    static constexpr int kBatch = 8;
    using Vec = __m256i;

    static std::uint64_t points(const char* block) {
        const Vec point = Bytes::broadcast('.');
        const Vec low = _mm256_cmpeq_epi8(Bytes::load(block), point);
        const Vec high = _mm256_cmpeq_epi8(Bytes::load(block + 32), point);
        return Bytes::bits(low) | (Bytes::bits(high) << 32U);
    }

    // What a pass at one scale converts with; the bytes as in Avx512DecimalLanesOver::Scale,
    // a number a 128-bit half.
    struct Scale {
        explicit Scale(unsigned scale) : digits(static_cast<int>(scale)) {
            char turned[32];
            char wholeSide[32];
            char fractionSide[32];
            for (int i = 0; i < 32; ++i) {
                const int inHalf = i % 16;
                turned[i] = static_cast<char>(inHalf < digits ? 15 - inHalf
                                                              : (inHalf < 15 ? 14 - inHalf : 0x80));
                wholeSide[i] = static_cast<char>(inHalf >= digits && inHalf < 15 ? 0xFF : 0);
                fractionSide[i] = static_cast<char>(inHalf < digits ? 0xFF : 0);
            }
            std::memcpy(&order, turned, sizeof order);
            std::memcpy(&whole, wholeSide, sizeof whole);
            std::memcpy(&fraction, fractionSide, sizeof fraction);
            // Adding one at byte `scale` of a half starts the carry through the integer
            // digits: in its low 64-bit lane below 8, else in its high one. From the low lane
            // it carries on into the high one when bytes `scale` to 7 are all digits, which
            // `lowFull` finds (bytes of 0x01 match nothing when the low lane holds none).
            const long long one = 1LL << (8U * (scale % 8));
            start =
                scale < 8 ? _mm256_set_epi64x(0, one, 0, one) : _mm256_set_epi64x(one, 0, one, 0);
            lowFull = _mm256_set1_epi64x(
                scale < 8 ? static_cast<long long>(~std::uint64_t{0} << (8U * scale))
                          : 0x0101010101010101);
        }
        int digits;
        Vec order;
        Vec whole;
        Vec fraction;
        Vec start;
        Vec lowFull;
    };

    // Two numbers, one in each 128-bit half, from their 16 bytes turned as Scale says, the
    // fraction's bytes those from `threshold` (a byte a half) on below the scale, as the
    // integer lanes' pair: each half's four 32-bit lanes hold what its digits spell four at a
    // time; `minus` has an all-ones byte in a half whose number a minus begins; but bits 14
    // and 30 of `tooLong` are for runs that fill the bytes.
    using Pair = Bytes::Pair;
    static Pair pair(const char* at, std::uint32_t point0, std::uint32_t point1, Vec threshold,
                     const Scale& scale) {
        const auto last16 = [&](std::uint32_t point) {
            return Bytes::load16(at + point + scale.digits + 1 - kNumberBytes);
        };
        const Vec bytes =
            _mm256_shuffle_epi8(_mm256_setr_m128i(last16(point0), last16(point1)), scale.order);
        const Vec values = _mm256_sub_epi8(bytes, Bytes::broadcast('0'));
        const Vec digit = Bytes::atMost(values, 9);
        const Vec whole = _mm256_and_si256(digit, scale.whole);
        // One added at byte `scale` carries through the run of integer digits to the byte
        // before them, its sign or white space, which it makes a one. Subtracting all ones
        // adds one.
        const Vec lowFull = _mm256_cmpeq_epi64(whole, scale.lowFull);
        const Vec carried =
            _mm256_sub_epi64(_mm256_add_epi64(whole, scale.start),
                             _mm256_unpacklo_epi64(_mm256_setzero_si256(), lowFull));
        const Vec run = _mm256_andnot_si256(carried, whole);
        const Vec before = _mm256_cmpeq_epi8(carried, _mm256_set1_epi8(1));
        const Vec minus = _mm256_and_si256(before, _mm256_cmpeq_epi8(bytes, Bytes::broadcast('-')));
        // Byte i of a half is a fraction digit when threshold <= i < scale.
        const Vec place = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1,
                                           2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
        const Vec fraction = _mm256_and_si256(_mm256_cmpgt_epi8(place, threshold), scale.fraction);
        const Vec digits = _mm256_and_si256(_mm256_or_si256(run, fraction), values);
        const Vec pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x0A01));
        const auto runBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(run));
        return {_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00640001)), minus,
                runBits & 0x40004000U};
    }

    // See Avx512DecimalLanesOver::convert.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends,
                                 const std::uint32_t* points, const Scale& scale,
                                 std::int32_t* values, std::uint32_t& longer) {
        // Each number's fraction digits, its end less its point less the point, and the
        // first byte below the scale that holds one: scale - fraction.
        Vec endPlaces;
        Vec pointPlaces;
        std::memcpy(&endPlaces, ends, sizeof endPlaces);
        std::memcpy(&pointPlaces, points, sizeof pointPlaces);
        const Vec fraction = _mm256_max_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(endPlaces, pointPlaces), _mm256_set1_epi32(1)),
            _mm256_setzero_si256());
        const Vec scaleDigits = _mm256_set1_epi32(scale.digits);
        longer = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(fraction, scaleDigits))));
        // Past the scale every byte below it is a fraction digit: the threshold is at most 0.
        const Vec thresholds = _mm256_sub_epi32(scaleDigits, fraction);
        return convertFour(at, points, thresholds, 0, scale, values) |
               (convertFour(at, points + 4, thresholds, 4, scale, values + 4) << 4U);
    }

    // Four numbers as convert takes eight; `thresholds` holds all eight's, these from `first`.
    static std::uint32_t convertFour(const char* at, const std::uint32_t* points, Vec thresholds,
                                     int first, const Scale& scale, std::int32_t* values) {
        // Each half's threshold in all of its bytes: numbers 0 and 2 in one register, 1 and
        // 3 in the other, as the integer lanes pair them.
        const auto spread = [&](int low, int high) {
            const Vec lanes = _mm256_permutevar8x32_epi32(
                thresholds, _mm256_setr_epi32(low, low, low, low, high, high, high, high));
            return _mm256_shuffle_epi8(lanes, _mm256_setzero_si256());
        };
        const Pair even = pair(at, points[0], points[2], spread(first, first + 2), scale);
        const Pair odd = pair(at, points[1], points[3], spread(first + 1, first + 3), scale);
        // Bit 14 of each half's 16 bits: number 0 or 2 for `even`, 1 or 3 for `odd`.
        const std::uint32_t tooLong = ((even.tooLong >> 14U) & 1U) | ((even.tooLong >> 28U) & 4U) |
                                      ((odd.tooLong >> 13U) & 2U) | ((odd.tooLong >> 27U) & 8U);
        constexpr std::int64_t kBand = 1000000000;
        return Bytes::store(even, odd, -kBand, kBand, values) | tooLong;
    }
};

}  // namespace stable_stretch
