#pragma once
// AVX-512 VBMI2 decimal lanes: the AVX-512 decimal lanes over the VBMI2 byte layer, whose
// listing compresses a block's places as bytes at once, and a batch of short numbers picked
// out of one 64-byte load by one byte permute (VBMI), eight bytes a number, turned round with
// the point left out, where the BW lanes need eight 16-byte loads, six inserts and a shuffle.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "reader/byte_lanes_avx512vbmi2.hpp"
#include "reader/decimal_lanes_avx512.hpp"

#if !defined(__AVX512VBMI2__) || !defined(__AVX512VBMI__)
#error "decimal_lanes_avx512vbmi2.hpp belongs in a translation unit compiled for AVX-512 VBMI(2)"
#endif

namespace stable_stretch {

struct Avx512Vbmi2DecimalLanes : Avx512DecimalLanesOver<Avx512Vbmi2ByteLanes> {
    using Wide = Avx512DecimalLanesOver<Avx512Vbmi2ByteLanes>;

    // A batch is read from the 64 bytes that end `scale` bytes past its last number's point,
    // eight bytes a number, when those hold every number's eight and the point between them
    // (its first number's point at most 55 bytes before its last one's) and start no
    // earlier than the 16 bytes before `at` that may be read, and the scale leaves integer
    // digits room before the eighth byte; otherwise the BW lanes' sixteen bytes a number.
    static constexpr std::uint32_t kWindow = 64;
    static constexpr std::uint32_t kReadBefore = 16;
    static constexpr std::uint32_t kShortBytes = 8;
    static constexpr unsigned kMostShortScale = 5;

    struct Scale : Wide::Scale {
        explicit Scale(unsigned scale)
            : Wide::Scale(scale),
              shortWholeSide(((0x7FU >> scale) << scale) * 0x0101010101010101),
              shortRunStart((std::uint64_t{1} << scale) * 0x0101010101010101) {
            // Byte j of a number's lane picks the window's byte 63 - j before the point,
            // 63 - j - 1 from it on (less the number's distance from the last one).
            std::uint64_t picks = 0;
            for (unsigned j = 0; j < kShortBytes; ++j) {
                const unsigned pick = kWindow - 1 - j - (j >= scale ? 1 : 0);
                picks |= static_cast<std::uint64_t>(pick) << (8 * j);
            }
            shortPicks = _mm512_set1_epi64(static_cast<long long>(picks));
        }
        std::uint64_t shortWholeSide;
        std::uint64_t shortRunStart;
        Vec shortPicks;
    };

    // See Avx512DecimalLanesOver::convert.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends,
                                 const std::uint32_t* points, const Scale& scale,
                                 std::int32_t* values, std::uint32_t& longer) {
        // Tested on the entries themselves, twice the places, which saves the halvings where
        // the test fails.
        const std::uint32_t lastPoint = points[kBatch - 1];
        const auto twiceScale = static_cast<std::uint32_t>(2 * scale.digits);
        if (scale.digits <= static_cast<int>(kMostShortScale) &&
            lastPoint - points[0] <= Listed::entry(kWindow - kShortBytes - 1, false) &&
            lastPoint + twiceScale >= Listed::entry(kWindow - 1 - kReadBefore, false)) {
            bool tooLong = false;
            const Vec magnitudes = convertShort(at, ends, points, scale, tooLong, longer);
            if (!tooLong) {
                constexpr std::int64_t kBand = 1000000000;
                return Avx512ByteLanes::store(magnitudes, ends, -kBand, kBand, values);
            }
        }
        return Wide::convert(at, ends, points, scale, values, longer);
    }

    // The magnitudes of a batch in 64-bit lanes; `tooLong` says whether a number has more
    // integer digits than its eight bytes hold, `longer` as for convert.
    static Vec convertShort(const char* at, const std::uint32_t* ends, const std::uint32_t* points,
                            const Scale& scale, bool& tooLong, std::uint32_t& longer) {
        constexpr __mmask16 kAllPlaces = 0xFFFF;
        const std::uint32_t lastPoint = Listed::end(points[kBatch - 1]);
        Vec window;
        std::memcpy(&window, at + lastPoint + scale.digits + 1 - kWindow, sizeof window);
        // Byte 4k of `fromLast` is number k's point less the last one's, modulo 256.
        const Vec pointEntries = Bytes::loadEntries(points);
        const Vec fromLast = _mm512_maskz_srai_epi32(
            kAllPlaces,
            _mm512_sub_epi32(pointEntries, _mm512_set1_epi32(static_cast<int>(points[kBatch - 1]))),
            1);
        const Vec bytes = Bytes::pickShort(window, fromLast, scale.shortPicks);
        // The fraction digits of each number, from its entries as in the BW lanes, one byte
        // of bits a number.
        const FractionBits fraction = fractionBits(ends, points, scale);
        longer = fraction.longer;
        // Byte 0 of each 32-bit lane, the halves' four joined.
        const __m256i lowBytes = _mm256_shuffle_epi8(
            fraction.bits,
            _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                             12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        const __m256i joinedBytes =
            _mm256_permutevar8x32_epi32(lowBytes, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
        std::uint64_t keep = 0;
        std::memcpy(&keep, &joinedBytes, sizeof keep);
        const std::uint64_t digit = _mm512_cmpge_epu8_mask(bytes, Bytes::broadcast('0'));
        const std::uint64_t whole = digit & scale.shortWholeSide;
        const std::uint64_t run = whole & ~(whole + scale.shortRunStart);
        // A run to the seventh byte with a digit in the eighth may go on before it.
        tooLong = (digit & (run << 1U) & 0x8080808080808080) != 0;
        const Vec digits = _mm512_maskz_sub_epi8(run | keep, bytes, Bytes::broadcast('0'));
        // As the VBMI2 byte lanes: pairs, fours, then the two fours of a lane joined.
        const Vec pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x0A01));
        const Vec fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00640001));
        const Vec joined = _mm512_or_si512(fours, _mm512_maskz_srli_epi64(0xFF, fours, 16));
        return _mm512_madd_epi16(joined, _mm512_set1_epi64(0x0000000027100001));
    }
};

}  // namespace stable_stretch
