#pragma once
// AVX-512 byte lanes: a 64-byte block classified by one load and five compares into masks,
// eight numbers converted at a time, four in each register's 128-bit quarters.

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reader/block_masks.hpp"

#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "byte_lanes_avx512.hpp belongs in a translation unit compiled for AVX-512 BW"
#endif

namespace stable_stretch {

// The zero-masking forms with every lane selected compile to the plain instructions; the
// plain intrinsics of g++ 12 trip its own uninitialized-value warning.
struct Avx512ByteLanes {
    static constexpr int kBatch = 8;
    using Listed = ListedNumber;  // see block_masks.hpp
    using Vec = __m512i;
    static constexpr __mmask8 kAllQuads = 0xFF;

    static __m128i load16(const char* from) {
        __m128i v;
        std::memcpy(&v, from, sizeof v);  // an unaligned load, without a pointer cast
        return v;
    }
    static Vec broadcast(char c) { return _mm512_set1_epi8(c); }
    // A batch's eight entries in the low lanes; what the lanes above them hold is never used.
    static Vec loadEntries(const std::uint32_t* ends) {
        __m256i entries;
        std::memcpy(&entries, ends, sizeof entries);
        return _mm512_castsi256_si512(entries);
    }

    // kWhiteByLowNibble (block_masks.hpp) in each 128-bit quarter.
    static Vec whiteByLowNibble() {
        return _mm512_maskz_broadcast_i32x4(0xFFFF, load16(kWhiteByLowNibble));
    }

    static BlockMasks classify(const char* block) {
        Vec v;
        std::memcpy(&v, block, sizeof v);
        const std::uint64_t minus = _mm512_cmpeq_epi8_mask(v, broadcast('-'));
        return {_mm512_cmple_epu8_mask(_mm512_sub_epi8(v, broadcast('0')), broadcast(9)),
                _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(whiteByLowNibble(), v), v),
                minus | _mm512_cmpeq_epi8_mask(v, broadcast('+')), minus};
    }

    // Appends the entry (ListedNumber) of `base` plus the place of each set bit of `bits`,
    // lowest first, to to[count...], its sign the bit of `negative` at that place, and
    // returns the new count: sixteen places at a time, compressed and stored whole, so that
    // up to 16 entries past the new count are written.
    static int appendPlaces(std::uint32_t* to, int count, std::uint64_t bits,
                            std::uint64_t negative, std::uint32_t base) {
        Vec entries = _mm512_add_epi32(
            _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
            _mm512_set1_epi32(static_cast<int>(Listed::entry(base, false))));
        std::uint32_t* out = to + count;
        for (unsigned quarter = 0; quarter < 4; ++quarter) {
            const auto chosen = static_cast<__mmask16>(bits >> (16U * quarter));
            const auto signs = static_cast<__mmask16>(negative >> (16U * quarter));
            const Vec signed_ = _mm512_mask_or_epi32(entries, signs, entries, _mm512_set1_epi32(1));
            const Vec listed = _mm512_maskz_compress_epi32(chosen, signed_);
            std::memcpy(out, &listed, sizeof listed);
            out += std::popcount(static_cast<unsigned>(chosen));
            entries = _mm512_add_epi32(entries, _mm512_set1_epi32(32));
        }
        return static_cast<int>(out - to);
    }

    // The 16 bytes that end with each of four numbers' last digits, one number a 128-bit
    // quarter, turned round so that the last digit comes first. Every second entry of
    // `ends` is taken.
    static Vec lastBytes(const char* at, const std::uint32_t* ends) {
        const auto last16 = [&](std::size_t i) {
            return load16(at + Listed::end(ends[2 * i]) - kNumberBytes);
        };
        Vec bytes = _mm512_castsi128_si512(last16(0));
        bytes = _mm512_inserti32x4(bytes, last16(1), 1);
        bytes = _mm512_inserti32x4(bytes, last16(2), 2);
        bytes = _mm512_inserti32x4(bytes, last16(3), 3);
        return _mm512_shuffle_epi8(
            bytes, _mm512_set_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                    0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
                                    0x0001020304050607, 0x08090A0B0C0D0E0F));
    }

    // Four numbers from their bytes as lastBytes gives them: with the last digit first, the
    // run of digits is each group's trailing ones, which one addition finds. Each quarter's
    // four 32-bit lanes hold what its number's digits spell four at a time, last four first;
    // bit 15 of each 16-bit group of `tooLong` is for its number.
    struct Quad {
        Vec fours;
        std::uint64_t tooLong;
    };
    static constexpr std::uint64_t kGroupTops = 0x8000800080008000;
    static Quad quad(Vec reversed) {
        // The byte before the run is white space or a sign, both below '0' (the parse takes
        // no run that starts at `at` after a byte from '0' up), so one compare finds the run.
        const std::uint64_t digit = _mm512_cmpge_epu8_mask(reversed, broadcast('0'));
        // At most 15 trailing ones a group, so that no sum carries into the next group.
        const std::uint64_t low = digit & 0x7FFF7FFF7FFF7FFF;
        const std::uint64_t carried = low + 0x0001000100010001;
        const std::uint64_t run = low & ~carried;
        const Vec digits = _mm512_maskz_sub_epi8(run, reversed, broadcast('0'));
        const Vec pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x0A01));
        return {_mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00640001)),
                digit & (run << 1U) & kGroupTops};
    }

    // See BlockNumbers::convert in block_parse_kernel.hpp.
    static std::uint32_t convert(const char* at, const std::uint32_t* ends, std::int64_t lowest,
                                 std::int64_t highest, std::int32_t* values) {
        // The even numbers in one register, the odd in the other: one pack then puts each
        // number's 64-bit lane in order, and the steps after it run once for all eight.
        const Quad even = quad(lastBytes(at, ends));
        const Quad odd = quad(lastBytes(at, ends + 1));
        const Vec packed = _mm512_packus_epi32(even.fours, odd.fours);
        const Vec eights = _mm512_madd_epi16(packed, _mm512_set1_epi32(0x27100001));
        const Vec high =
            _mm512_maskz_mul_epu32(kAllQuads, _mm512_maskz_srli_epi64(kAllQuads, eights, 32),
                                   _mm512_set1_epi64(100000000));
        const Vec magnitudes =
            _mm512_add_epi64(high, _mm512_and_si512(eights, _mm512_set1_epi64(0xFFFFFFFF)));
        std::uint32_t refused = store(magnitudes, ends, lowest, highest, values);
        // Runs that long are rare: which numbers have them is worked out only then.
        if ((even.tooLong | odd.tooLong) != 0) {
            refused |= NumberGroups::lowestPairs((even.tooLong >> 15U) | (odd.tooLong >> 14U));
        }
        return refused;
    }

    // Stores the eight numbers of `magnitudes` (64-bit lanes), each negated as its entry
    // says, narrowed to 32 bits; returns a bit for each outside [lowest, highest].
    static std::uint32_t store(Vec magnitudes, const std::uint32_t* ends, std::int64_t lowest,
                               std::int64_t highest, std::int32_t* values) {
        // The numbers the list marked negative (bit 0 of their entries).
        const auto negative =
            static_cast<__mmask8>(_mm512_test_epi32_mask(loadEntries(ends), _mm512_set1_epi32(1)));
        const Vec signedValues =
            _mm512_mask_sub_epi64(magnitudes, negative, _mm512_setzero_si512(), magnitudes);
        // Outside the band: above its width once its lowest is taken away, as unsigned.
        const std::uint32_t outside =
            _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(signedValues, _mm512_set1_epi64(lowest)),
                                    _mm512_set1_epi64(static_cast<long long>(highest - lowest)));
        // The low halves picked by one permute, where a narrowing takes two steps.
        const Vec packedValues = _mm512_maskz_permutexvar_epi32(
            0xFFFF, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 0, 0, 0, 0, 0, 0, 0),
            signedValues);
        std::memcpy(values, &packedValues, sizeof(std::int32_t) * kBatch);
        return outside;
    }
};

}  // namespace stable_stretch
