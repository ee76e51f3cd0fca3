#pragma once
// AVX-512 VBMI2 byte lanes: as the BW lanes, but a block's ends listed by one byte compress
// (vpcompressb) and a widening, where BW alone needs a compress per sixteen places, and a
// batch of short numbers picked out of one 64-byte load by one byte permute (VBMI), eight
// bytes a number, where BW alone needs eight 16-byte loads, six inserts and two shuffles.

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "reader/byte_lanes_avx512.hpp"

#if !defined(__AVX512VBMI2__) || !defined(__AVX512VBMI__)
#error "byte_lanes_avx512vbmi2.hpp belongs in a translation unit compiled for AVX-512 VBMI(2)"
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

    // A batch of short numbers is read from the 64 bytes that end with its last number's
    // end, eight bytes a number (the last seven digits and the byte before them) picked out
    // by one byte permute (vpermb), when those bytes hold each number's eight and start no
    // earlier than the 16 bytes before `at` that may be read: eight numbers in at most 56
    // bytes, most of the time of at most seven digits. Otherwise (a pass's first numbers,
    // longer numbers) the BW lanes' sixteen bytes a number.
    static constexpr std::uint32_t kWindow = 64;
    static constexpr std::uint32_t kReadBefore = 16;
    static constexpr std::uint32_t kShortBytes = 8;

    // See BlockNumbers::convert in block_parse_kernel.hpp.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        // Tested on the entries themselves, twice the places plus the signs, which saves
        // the halvings where the test fails: a difference of at most twice 56 is a span of
        // at most 56 places whatever the signs.
        const std::uint32_t lastEntry = ends[kBatch - 1];
        if (lastEntry - ends[0] <= ListedNumber::entry(kWindow - kShortBytes, false) &&
            lastEntry >= ListedNumber::entry(kWindow - kReadBefore, false)) {
            const auto shortOnes = convertShort(at, ends, ListedNumber::end(lastEntry));
            if (!shortOnes.tooLong) {
                return store(shortOnes.magnitudes, ends, lowest, highest, values);
            }
        }
        return Avx512ByteLanes::convert(at, ends, lowest, highest, values);
    }

    // Eight bytes a number from `window`: byte j of number k's 64-bit lane is the window's
    // byte at byte j of `picks` (the same eight for every lane) plus number k's distance from
    // the last one, `fromLast` (the low byte of its 32-bit lane), modulo 64 as the permute
    // reads its index.
    static Vec pickShort(Vec window, Vec fromLast, Vec picks) {
        constexpr auto kAllBytes = ~__mmask64{0};
        const Vec places = _mm512_add_epi8(
            _mm512_maskz_permutexvar_epi8(
                kAllBytes,
                _mm512_set_epi64(0x1C1C1C1C1C1C1C1C, 0x1818181818181818, 0x1414141414141414,
                                 0x1010101010101010, 0x0C0C0C0C0C0C0C0C, 0x0808080808080808,
                                 0x0404040404040404, 0x0000000000000000),
                fromLast),
            picks);
        return _mm512_maskz_permutexvar_epi8(kAllBytes, places, window);
    }

    struct Short {
        Vec magnitudes;
        bool tooLong;  // some number has more than seven digits
    };
    static Short convertShort(const char* at, const std::uint32_t* ends, std::uint32_t lastEnd) {
        // The zero-masking forms with every lane selected, as in byte_lanes_avx512.hpp.
        constexpr __mmask16 kAllPlaces = 0xFFFF;
        Vec window;
        std::memcpy(&window, at + lastEnd - kWindow, sizeof window);
        // Byte 4k of `fromLast` is number k's end less the last one's, modulo 256 (the sign
        // bits of the entries made alike before the halving).
        const Vec entries = loadEntries(ends);
        const Vec fromLast = _mm512_maskz_srai_epi32(
            kAllPlaces,
            _mm512_sub_epi32(_mm512_or_si512(entries, _mm512_set1_epi32(1)),
                             _mm512_set1_epi32(static_cast<int>(ends[kBatch - 1]))),
            1);
        // Byte j of number k's 64-bit lane picks the window's byte at its end less 1 + j:
        // kWindow - 1 - j past the last end's difference. Last digit first, as the BW lanes
        // turn their bytes round.
        const Vec reversed = pickShort(window, fromLast, _mm512_set1_epi64(0x38393A3B3C3D3E3F));
        // The run of digits is each lane's trailing ones, as in the BW lanes; a run of eight
        // is too long here.
        const std::uint64_t digit = _mm512_cmpge_epu8_mask(reversed, broadcast('0'));
        const std::uint64_t low = digit & 0x7F7F7F7F7F7F7F7F;
        const std::uint64_t run = low & ~(low + 0x0101010101010101);
        const bool tooLong = (digit & (run << 1U) & 0x8080808080808080) != 0;
        const Vec digits = _mm512_maskz_sub_epi8(run, reversed, broadcast('0'));
        // Pairs, then the last four digits and the three before them in each lane's two
        // 32-bit halves, each below 2^16: their 16-bit words joined into one multiply-add.
        const Vec pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x0A01));
        const Vec fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00640001));
        const Vec joined = _mm512_or_si512(fours, _mm512_maskz_srli_epi64(kAllQuads, fours, 16));
        return {_mm512_madd_epi16(joined, _mm512_set1_epi64(0x0000000027100001)), tooLong};
    }
};

}  // namespace stable_stretch
