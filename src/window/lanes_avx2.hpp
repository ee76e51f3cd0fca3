#pragma once
// AVX2 lanes: the vector layer of the bulk window kernel at 8 lanes of 32 bits; a prefix
// max or min takes three permute-and-compare steps.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#ifndef __AVX2__
#error "lanes_avx2.hpp belongs in a translation unit compiled for AVX2"
#endif

namespace stable_stretch {

struct Avx2Lanes {
    static constexpr int kWidth = 8;
    using Vec = __m256i;

    static Vec laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    // All ones in the first `count` lanes.
    static Vec firstLanes(int count) { return _mm256_cmpgt_epi32(broadcast(count), laneIndex()); }

    static Vec load(const std::int32_t* from) {
        Vec v;
        std::memcpy(&v, from, sizeof v);  // an unaligned load, without a pointer cast
        return v;
    }
    // Lanes from `count` on read nothing and hold 0.
    static Vec loadFirst(const std::int32_t* from, int count) {
        return _mm256_maskload_epi32(from, firstLanes(count));
    }
    static Vec loadReversed(const std::int32_t* from) {
        return _mm256_permutevar8x32_epi32(load(from), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    static Vec loadFirstReversed(const std::int32_t* from, int count) {
        return permute(downwardIndex(count), loadFirst(from, count));
    }
    static void store(std::int32_t* to, Vec v) { std::memcpy(to, &v, sizeof v); }
    static void storeFirst(std::int32_t* to, Vec v, int count) {
        _mm256_maskstore_epi32(to, firstLanes(count), v);
    }

    // Lane i of the result holds lane index[i] of v.
    static Vec permute(Vec index, Vec v) { return _mm256_permutevar8x32_epi32(v, index); }
    // Lane i holds lane kWidth + i - kShift of `earlier` followed by `later`: two steps, a
    // swap of halves and a byte shift within them.
    template <int kShift>
    static Vec shiftInBy(Vec earlier, Vec later) {
        static_assert(kShift > 0 && kShift <= kWidth / 2);
        const Vec middle = _mm256_permute2x128_si256(earlier, later, 0x21);
        if constexpr (kShift == kWidth / 2) {
            return middle;
        } else {
            return _mm256_alignr_epi8(later, middle, 16 - 4 * kShift);
        }
    }
    // Lane i holds lane index[i] of `earlier` followed by `later` (16 lanes, 0 to 15).
    static Vec shiftIn(Vec earlier, Vec later, Vec index) {
        return _mm256_blendv_epi8(permute(index, earlier), permute(index, later),
                                  _mm256_cmpgt_epi32(index, broadcast(kWidth - 1)));
    }
    // The index that permutes lanes 0 to count - 1 into reverse order.
    static Vec downwardIndex(int count) {
        return _mm256_sub_epi32(broadcast(count - 1), laneIndex());
    }
    // Lanes below `count` from v, the others from fill.
    static Vec selectFirst(Vec v, Vec fill, int count) {
        return _mm256_blendv_epi8(fill, v, firstLanes(count));
    }

    static Vec broadcast(std::int32_t value) { return _mm256_set1_epi32(value); }
    static Vec max(Vec a, Vec b) { return _mm256_max_epi32(a, b); }
    static Vec min(Vec a, Vec b) { return _mm256_min_epi32(a, b); }
    static Vec add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    static Vec wrappingSub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }

    // Each step folds in the lane `shift` places lower; lanes below `shift` fold in lane 0,
    // which belongs to every prefix anyway, so no identity value is needed.
    template <Vec (*fold)(Vec, Vec)>
    static Vec prefixScan(Vec v) {
        v = fold(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)));
        v = fold(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)));
        return fold(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3)));
    }
    static Vec prefixMax(Vec v) { return prefixScan<max>(v); }
    static Vec prefixMin(Vec v) { return prefixScan<min>(v); }
    // Lane i: the largest (smallest) of lanes i to 7; lanes above 7 - shift fold in lane 7.
    template <Vec (*fold)(Vec, Vec)>
    static Vec suffixScan(Vec v) {
        v = fold(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)));
        v = fold(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 7, 7)));
        return fold(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(4, 5, 6, 7, 7, 7, 7, 7)));
    }
    static Vec suffixMax(Vec v) { return suffixScan<max>(v); }
    static Vec suffixMin(Vec v) { return suffixScan<min>(v); }
    static Vec broadcastFirst(Vec v) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(v)); }
    // Lane i holds lane i + 1 of a; the last lane holds lane 0 of next.
    static Vec shiftDownOne(Vec a, Vec next) {
        const Vec upperThenNext = _mm256_permute2x128_si256(a, next, 0x21);
        return _mm256_alignr_epi8(upperThenNext, a, 4);
    }
    static Vec broadcastLane(Vec v, int lane) {
        return _mm256_permutevar8x32_epi32(v, broadcast(lane));
    }
    static std::uint32_t greater(Vec a, Vec b) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b))));
    }

    // Lane i holds lane i - 1 of v; lane 0 holds fill's value, fill being a broadcast.
    static Vec shiftUpOne(Vec v, Vec fill) {
        return _mm256_blend_epi32(permute(_mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6), v), fill, 1);
    }
    // Lane i: acc + step where lane i of a is greater than that of b, else acc.
    static Vec addWhereGreater(Vec acc, Vec a, Vec b, Vec step) {
        return _mm256_add_epi32(acc, _mm256_and_si256(_mm256_cmpgt_epi32(a, b), step));
    }
};

}  // namespace stable_stretch
