#pragma once
// AVX2 byte lanes: a 64-byte block classified in two 32-byte halves, four numbers converted
// at a time, two in each 128-bit half, by shuffles and multiply-adds.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "driver/block_masks.hpp"

#ifndef __AVX2__
#error "byte_lanes_avx2.hpp belongs in a translation unit compiled for AVX2"
#endif

namespace stable_stretch {

struct Avx2ByteLanes {
    static constexpr int kBatch = 4;
    using Vec = __m256i;

    static Vec load(const char* from) {
        Vec v;
        std::memcpy(&v, from, sizeof v);  // an unaligned load, without a pointer cast
        return v;
    }
    static __m128i load16(const void* from) {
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
    static HalfMasks classifyHalf(const char* from) {
        const Vec v = load(from);
        const Vec digit = atMost(_mm256_sub_epi8(v, broadcast('0')), 9);
        const Vec white = _mm256_or_si256(atMost(_mm256_sub_epi8(v, broadcast('\t')), '\r' - '\t'),
                                          _mm256_cmpeq_epi8(v, broadcast(' ')));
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

    // Two numbers, one in each 128-bit half: its digits moved to the half's end, the bytes
    // before cleared.
    static Vec alignedDigits(const char* at, std::uint32_t start0, std::uint32_t length0,
                             std::uint32_t start1, std::uint32_t length1) {
        const Vec bytes = _mm256_setr_m128i(load16(at + start0), load16(at + start1));
        const Vec control = _mm256_setr_m128i(load16(kDigitAlignment.rows[length0]),
                                              load16(kDigitAlignment.rows[length1]));
        return _mm256_shuffle_epi8(_mm256_sub_epi8(bytes, broadcast('0')), control);
    }

    // 16 digit values in each half to the number they spell, in the half's low 64 bits.
    static Vec digitsToNumber(Vec digits) {
        const Vec pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
        const Vec fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
        const Vec packed = _mm256_packus_epi32(fours, fours);
        const Vec eights = _mm256_madd_epi16(packed, _mm256_set1_epi32(0x00012710));
        const Vec high = _mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000));
        return _mm256_add_epi64(high, _mm256_srli_epi64(eights, 32));
    }

    // See BlockNumbers::convert in block_number_kernel.hpp.
    static std::uint32_t convert(const char* at, const std::uint32_t* starts,
                                 const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        __m128i startLanes = load16(starts);
        const __m128i endLanes = load16(ends);
        const __m128i offsets = _mm_and_si128(startLanes, _mm_set1_epi32(kOffsetBits));
        const __m128i lengths = _mm_sub_epi32(endLanes, offsets);
        const __m128i tooLong = _mm_cmpgt_epi32(lengths, _mm_set1_epi32(kLongestRun));
        const __m128i rows = _mm_min_epu32(lengths, _mm_set1_epi32(kLongestRun));
        std::uint32_t offset[4];
        std::uint32_t row[4];
        std::memcpy(offset, &offsets, sizeof offset);
        std::memcpy(row, &rows, sizeof row);
        // Numbers 0 and 2, then 1 and 3, so that the 64-bit results unpack in order.
        const Vec first = digitsToNumber(alignedDigits(at, offset[0], row[0], offset[2], row[2]));
        const Vec second = digitsToNumber(alignedDigits(at, offset[1], row[1], offset[3], row[3]));
        const Vec magnitudes = _mm256_unpacklo_epi64(first, second);
        const Vec negative = _mm256_cvtepi32_epi64(_mm_srai_epi32(startLanes, 31));
        const Vec signedValues = _mm256_sub_epi64(_mm256_xor_si256(magnitudes, negative), negative);
        const Vec outside =
            _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(lowest), signedValues),
                            _mm256_cmpgt_epi64(signedValues, _mm256_set1_epi64x(highest)));
        const auto refused =
            static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(outside))) |
            static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(tooLong)));
        // The low 32 bits of each 64-bit value, in order.
        const Vec low =
            _mm256_permutevar8x32_epi32(signedValues, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        const __m128i packed = _mm256_castsi256_si128(low);
        std::memcpy(values, &packed, sizeof packed);
        return refused;
    }
};

}  // namespace stable_stretch
