#pragma once
// AVX2 lanes: the vector layer of the bulk window kernel at 8 lanes of 32 bits; a prefix
// max or min takes three permute-and-compare steps.

#include <immintrin.h>

#include <cstdint>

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
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    // Lanes from `count` on read nothing and hold 0.
    static Vec loadFirst(const std::int32_t* from, int count) {
        return _mm256_maskload_epi32(from, firstLanes(count));
    }
    static Vec loadReversed(const std::int32_t* from) {
        return _mm256_permutevar8x32_epi32(load(from), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    static Vec loadFirstReversed(const std::int32_t* from, int count) {
        const Vec index = _mm256_sub_epi32(broadcast(count - 1), laneIndex());
        return _mm256_permutevar8x32_epi32(loadFirst(from, count), index);
    }
    static void store(std::int32_t* to, Vec v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    }
    static void storeFirst(std::int32_t* to, Vec v, int count) {
        _mm256_maskstore_epi32(to, firstLanes(count), v);
    }

    static Vec broadcast(std::int32_t value) { return _mm256_set1_epi32(value); }
    static Vec max(Vec a, Vec b) { return _mm256_max_epi32(a, b); }
    static Vec min(Vec a, Vec b) { return _mm256_min_epi32(a, b); }
    static Vec wrappingSub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }

    // Each step folds in the lane `shift` places lower; lanes below `shift` fold in lane 0,
    // which belongs to every prefix anyway, so no identity value is needed.
    static Vec prefixMax(Vec v) {
        v = max(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)));
        v = max(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)));
        return max(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3)));
    }
    static Vec prefixMin(Vec v) {
        v = min(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)));
        v = min(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)));
        return min(v, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3)));
    }
    static Vec broadcastLast(Vec v) { return _mm256_permutevar8x32_epi32(v, broadcast(7)); }
    static std::uint32_t greater(Vec a, Vec b) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b))));
    }
};

}  // namespace stable_stretch
