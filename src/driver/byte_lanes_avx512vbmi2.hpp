#pragma once
// AVX-512 VBMI2 byte lanes: as the BW lanes, but a block's ends listed by one byte compress
// (vpcompressb) and a widening, where BW alone needs a compress per sixteen places.

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/byte_lanes_avx512.hpp"

#if !defined(__AVX512VBMI2__)
#error "byte_lanes_avx512vbmi2.hpp belongs in a translation unit compiled for AVX-512 VBMI2"
#endif

namespace stable_stretch {

struct Avx512Vbmi2ByteLanes : Avx512ByteLanes {
    // Appends the entry (ListedNumber) of `base` plus the place of each set bit of `bits`,
    // lowest first, to to[count...], its sign the bit of `negative` at that place, and
    // returns the new count: every entry within the block (twice the place, plus the sign)
    // compressed at once as bytes, widened sixteen at a time and stored whole, so that up
    // to 16 entries past the new count are written. An end follows a digit, so a block has
    // at most 32.
    static int appendPlaces(std::uint32_t* to, int count, std::uint64_t bits,
                            std::uint64_t negative, std::uint32_t base) {
        // The zero-masking forms with every lane selected, as in byte_lanes_avx512.hpp.
        constexpr __mmask16 kAllPlaces = 0xFFFF;
        constexpr __mmask8 kAllWords = 0xF;
        const __m512i twice = _mm512_set_epi64(
            0x7E7C7A7876747270, 0x6E6C6A6866646260, 0x5E5C5A5856545250, 0x4E4C4A4846444240,
            0x3E3C3A3836343230, 0x2E2C2A2826242220, 0x1E1C1A1816141210, 0x0E0C0A0806040200);
        const __m512i places = _mm512_maskz_compress_epi8(
            bits, _mm512_mask_add_epi8(twice, negative, twice, _mm512_set1_epi8(1)));
        const __m512i offset =
            _mm512_set1_epi32(static_cast<int>(ListedNumber::entry(base, false)));
        std::uint32_t* const out = to + count;
        __m128i firstSixteen;  // the low quarter, without g++ 12's undefined-value cast
        std::memcpy(&firstSixteen, &places, sizeof firstSixteen);
        const __m512i first =
            _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(kAllPlaces, firstSixteen), offset);
        std::memcpy(out, &first, sizeof first);
        const int added = std::popcount(bits);
        if (added > 16) {
            const __m512i second = _mm512_add_epi32(
                _mm512_maskz_cvtepu8_epi32(kAllPlaces,
                                           _mm512_maskz_extracti32x4_epi32(kAllWords, places, 1)),
                offset);
            std::memcpy(out + 16, &second, sizeof second);
        }
        return count + added;
    }
};

}  // namespace stable_stretch
