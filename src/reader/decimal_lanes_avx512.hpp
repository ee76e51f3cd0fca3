#pragma once
// AVX-512 decimal lanes: a block's points found by one compare, eight numbers converted at a
// time, four in each register's 128-bit quarters, each from the 16 bytes that end `scale`
// bytes past its point, turned round with the point left out: its value comes out scaled.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reader/block_masks.hpp"
#include "reader/byte_lanes_avx512.hpp"

#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "decimal_lanes_avx512.hpp belongs in a translation unit compiled for AVX-512 BW"
#endif

namespace stable_stretch {

// Over the byte layer `ByteLanes` (Avx512ByteLanes or a layer built on it), whose listing
// and band check it takes as they are.
template <class ByteLanes>
struct Avx512DecimalLanesOver {
    using Bytes = ByteLanes;
    using Listed = ListedNumber;  // see block_masks.hpp
    static constexpr int kBatch = 8;
    using Vec = __m512i;

    static std::uint64_t points(const char* block) {
        Vec v;
        std::memcpy(&v, block, sizeof v);
        return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('.'));
    }

    // What a pass at one scale converts with. A number's 16 bytes end `digits` bytes past
    // its point (or its end, when it has none): turned round and with the point left out,
    // byte i < digits is fraction digit digits - i, or past the number's end, and the
    // integer digits follow from byte `digits` on, the last one first, then the sign or
    // white space before them; byte 15 is zero.
    struct Scale {
        explicit Scale(unsigned scale)
            : digits(static_cast<int>(scale)),
              // Per 16-bit group of a quarter's mask: the integer side, bits scale to 14, and
              // where its run starts.
              wholeSide(((0x7FFFU >> scale) << scale) * 0x0001000100010001),
              runStart((std::uint64_t{1} << scale) * 0x0001000100010001) {
            char turned[16];
            for (int i = 0; i < 16; ++i) {
                turned[i] = static_cast<char>(i < digits ? 15 - i : (i < 15 ? 14 - i : 0x80));
            }
            __m128i quarter;
            std::memcpy(&quarter, turned, sizeof quarter);
            order = _mm512_maskz_broadcast_i32x4(0xFFFF, quarter);
        }
        int digits;
        std::uint64_t wholeSide;
        std::uint64_t runStart;
        Vec order;
    };

    // The bytes of four numbers, every second entry of `points` taken, as Scale describes.
    static Vec turned(const char* at, const std::uint32_t* points, const Scale& scale) {
        const auto last16 = [&](std::size_t i) {
            return Bytes::load16(at + Listed::end(points[2 * i]) + scale.digits + 1 - kNumberBytes);
        };
        Vec bytes = _mm512_castsi128_si512(last16(0));
        bytes = _mm512_inserti32x4(bytes, last16(1), 1);
        bytes = _mm512_inserti32x4(bytes, last16(2), 2);
        bytes = _mm512_inserti32x4(bytes, last16(3), 3);
        return _mm512_shuffle_epi8(bytes, scale.order);
    }

    // Four numbers from their turned bytes: the integer digits are the run of digits from
    // byte `digits` on, which one addition a group finds; the fraction's are the bytes
    // `fraction` says. Each quarter's four 32-bit lanes hold what its digits spell four at a
    // time; bit 14 of each group of `tooLong` is for a run that may go on past the bytes.
    struct Quad {
        Vec fours;
        std::uint64_t tooLong;
    };
    static constexpr std::uint64_t kGroupBits14 = 0x4000400040004000;
    static Quad quad(Vec bytes, std::uint64_t fraction, const Scale& scale) {
        // Before the integer digits stands white space or a sign, both below '0', and byte
        // 15 is zero.
        const std::uint64_t whole =
            _mm512_cmpge_epu8_mask(bytes, Bytes::broadcast('0')) & scale.wholeSide;
        const std::uint64_t run = whole & ~(whole + scale.runStart);
        const Vec digits = _mm512_maskz_sub_epi8(run | fraction, bytes, Bytes::broadcast('0'));
        const Vec pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x0A01));
        return {_mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00640001)), run & kGroupBits14};
    }

    // Each number's fraction digits as the bits of its bytes that hold them, scale - fraction
    // to scale - 1 (all of them below the scale for a longer fraction), in one 32-bit lane a
    // number, from its entries: its end less its point, less the point. `longer` has a bit
    // for each with more fraction digits than the scale.
    struct FractionBits {
        __m256i bits;
        std::uint32_t longer;
    };
    static FractionBits fractionBits(const std::uint32_t* ends, const std::uint32_t* points,
                                     const Scale& scale) {
        __m256i endEntries;
        __m256i pointEntries;
        std::memcpy(&endEntries, ends, sizeof endEntries);
        std::memcpy(&pointEntries, points, sizeof pointEntries);
        const __m256i ones = _mm256_set1_epi32(1);
        const __m256i twiceGap =
            _mm256_sub_epi32(_mm256_andnot_si256(ones, endEntries), pointEntries);
        const __m256i twiceFraction = _mm256_max_epi32(
            _mm256_sub_epi32(twiceGap, _mm256_set1_epi32(2)), _mm256_setzero_si256());
        const __m256i twiceScale = _mm256_set1_epi32(2 * scale.digits);
        const auto longer = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(twiceFraction, twiceScale))));
        // Below the scale, the bytes that hold no digit of the fraction: none for a longer one.
        const __m256i unused = _mm256_srli_epi32(
            _mm256_max_epi32(_mm256_sub_epi32(twiceScale, twiceFraction), _mm256_setzero_si256()),
            1);
        return {
            _mm256_sub_epi32(_mm256_set1_epi32(1 << scale.digits), _mm256_sllv_epi32(ones, unused)),
            longer};
    }

    // Converts kBatch listed numbers (see DecimalNumbers in decimal_parse_kernel.hpp) into
    // their values times 10^scale; returns a bit for each it refuses: a run of integer digits
    // that fills its bytes, a value outside the band. `longer` gets a bit for each with more
    // fraction digits than the scale, whose value is that of its first `scale` ones.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends,
                                 const std::uint32_t* points, const Scale& scale,
                                 std::int32_t* values, std::uint32_t& longer) {
        const FractionBits fraction = fractionBits(ends, points, scale);
        longer = fraction.longer;
        std::uint32_t refused = 0;
        // Each 128-bit half's words in the order 0, 2, 1, 3 of its numbers, then the halves'
        // pairs interleaved: the bits of numbers 0, 2, 4, 6, then of 1, 3, 5, 7.
        const __m256i paired = _mm256_shuffle_epi8(
            fraction.bits,
            _mm256_setr_epi8(0, 1, 8, 9, 4, 5, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 8, 9,
                             4, 5, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
        const __m256i gathered =
            _mm256_permutevar8x32_epi32(paired, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        std::uint64_t groups[2];
        std::memcpy(groups, &gathered, sizeof groups);
        // As the integer layer: even numbers in one register, odd in the other, one pack.
        const Quad even = quad(turned(at, points, scale), groups[0], scale);
        const Quad odd = quad(turned(at, points + 1, scale), groups[1], scale);
        const Vec packed = _mm512_packus_epi32(even.fours, odd.fours);
        const Vec eights = _mm512_madd_epi16(packed, _mm512_set1_epi32(0x27100001));
        const Vec high = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, eights, 32),
                                                _mm512_set1_epi64(100000000));
        const Vec magnitudes =
            _mm512_add_epi64(high, _mm512_and_si512(eights, _mm512_set1_epi64(0xFFFFFFFF)));
        // The signs are in the ends' entries.
        constexpr std::int64_t kBand = 1000000000;
        refused |= Avx512ByteLanes::store(magnitudes, ends, -kBand, kBand, values);
        if ((even.tooLong | odd.tooLong) != 0) {
            refused |= NumberGroups::lowestPairs((even.tooLong >> 14U) | (odd.tooLong >> 13U));
        }
        return refused;
    }
};

using Avx512DecimalLanes = Avx512DecimalLanesOver<Avx512ByteLanes>;

}  // namespace stable_stretch
