#pragma once
// AVX-512 byte lanes: a 64-byte block classified by one load and five compares into masks,
// eight numbers converted at a time, four in each register's 128-bit quarters.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "driver/block_masks.hpp"

#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "byte_lanes_avx512.hpp belongs in a translation unit compiled for AVX-512 BW"
#endif

namespace stable_stretch {

// The zero-masking forms with every lane selected compile to the plain instructions; the
// plain intrinsics of g++ 12 trip its own uninitialized-value warning.
struct Avx512ByteLanes {
    static constexpr int kBatch = 8;
    using Vec = __m512i;
    static constexpr __mmask8 kAllQuads = 0xFF;

    static __m128i load16(const void* from) {
        __m128i v;
        std::memcpy(&v, from, sizeof v);  // an unaligned load, without a pointer cast
        return v;
    }
    static Vec broadcast(char c) { return _mm512_set1_epi8(c); }

    static BlockMasks classify(const char* block) {
        Vec v;
        std::memcpy(&v, block, sizeof v);
        const __mmask64 minus = _mm512_cmpeq_epi8_mask(v, broadcast('-'));
        return {
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, broadcast('0')), broadcast(9)),
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, broadcast('\t')), broadcast('\r' - '\t')) |
                _mm512_cmpeq_epi8_mask(v, broadcast(' ')),
            minus | _mm512_cmpeq_epi8_mask(v, broadcast('+')), minus};
    }

    // Four numbers, one in each 128-bit quarter: its digits moved to the quarter's end, the
    // bytes before cleared.
    static Vec alignedDigits(const char* at, const std::uint32_t* offset,
                             const std::uint32_t* row) {
        Vec bytes = _mm512_castsi128_si512(load16(at + offset[0]));
        bytes = _mm512_inserti32x4(bytes, load16(at + offset[1]), 1);
        bytes = _mm512_inserti32x4(bytes, load16(at + offset[2]), 2);
        bytes = _mm512_inserti32x4(bytes, load16(at + offset[3]), 3);
        Vec control = _mm512_castsi128_si512(load16(kDigitAlignment.rows[row[0]]));
        control = _mm512_inserti32x4(control, load16(kDigitAlignment.rows[row[1]]), 1);
        control = _mm512_inserti32x4(control, load16(kDigitAlignment.rows[row[2]]), 2);
        control = _mm512_inserti32x4(control, load16(kDigitAlignment.rows[row[3]]), 3);
        return _mm512_shuffle_epi8(_mm512_sub_epi8(bytes, broadcast('0')), control);
    }

    // 16 digit values in each quarter to the number they spell, in the quarter's low 64 bits.
    static Vec digitsToNumber(Vec digits) {
        const Vec pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
        const Vec fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
        const Vec packed = _mm512_packus_epi32(fours, fours);
        const Vec eights = _mm512_madd_epi16(packed, _mm512_set1_epi32(0x00012710));
        const Vec high = _mm512_maskz_mul_epu32(kAllQuads, eights, _mm512_set1_epi64(100000000));
        return _mm512_add_epi64(high, _mm512_maskz_srli_epi64(kAllQuads, eights, 32));
    }

    // See BlockNumbers::convert in block_number_kernel.hpp.
    static std::uint32_t convert(const char* at, const std::uint32_t* starts,
                                 const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        __m256i startLanes;
        __m256i endLanes;
        std::memcpy(&startLanes, starts, sizeof startLanes);
        std::memcpy(&endLanes, ends, sizeof endLanes);
        const __m256i offsets = _mm256_and_si256(startLanes, _mm256_set1_epi32(kOffsetBits));
        const __m256i lengths = _mm256_sub_epi32(endLanes, offsets);
        const __m256i rows = _mm256_min_epu32(lengths, _mm256_set1_epi32(kLongestRun));
        std::uint32_t offset[8];
        std::uint32_t row[8];
        std::memcpy(offset, &offsets, sizeof offset);
        std::memcpy(row, &rows, sizeof row);
        const Vec first = digitsToNumber(alignedDigits(at, offset, row));
        const Vec second = digitsToNumber(alignedDigits(at, offset + 4, row + 4));
        // The low 64 bits of each quarter, numbers 0 to 7 in order.
        const Vec magnitudes =
            _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), second);
        const __mmask8 negative = _mm512_cmplt_epi64_mask(
            _mm512_maskz_cvtepi32_epi64(kAllQuads, startLanes), _mm512_setzero_si512());
        const Vec signedValues =
            _mm512_mask_sub_epi64(magnitudes, negative, _mm512_setzero_si512(), magnitudes);
        const __mmask8 outside =
            _mm512_cmplt_epi64_mask(signedValues, _mm512_set1_epi64(lowest)) |
            _mm512_cmpgt_epi64_mask(signedValues, _mm512_set1_epi64(highest)) |
            _mm512_cmpgt_epu64_mask(_mm512_maskz_cvtepu32_epi64(kAllQuads, lengths),
                                    _mm512_set1_epi64(kLongestRun));
        const __m256i packed =
            _mm512_mask_cvtepi64_epi32(_mm256_setzero_si256(), kAllQuads, signedValues);
        std::memcpy(values, &packed, sizeof packed);
        return outside;
    }
};

}  // namespace stable_stretch
