#pragma once
// Cycle buffers: front's extrema for the queue's cycles, kept by position in the block in two
// static tables that stay in the first- or second-level cache; one backward pass a block.

#include <cstddef>
#include <cstdint>

#include "window/min_max_stack.hpp"
#include "window/stack_vectors.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct CycleBuffers {
    using Stack = StackVectors<Lanes>;
    using Vec = typename Lanes::Vec;
    using Levels = typename Stack::Levels;
    static constexpr int kWidth = Lanes::kWidth;

    // The longest block the buffers hold. Past some tens of thousands the buffers outgrow the
    // second-level cache and the queue's own tables do as well (measured); 2 x 256 KiB a thread
    // that sweeps, touched only as used.
    static constexpr std::int32_t kBufferedBlock = 65536;
    // Front's extrema: entry p holds those of positions p + 1 to the block's end; the
    // vectors of the backward pass store one entry early, so the table starts a vector in.
    alignas(64) static inline thread_local std::int32_t
        bufferedMax[std::size_t{kBufferedBlock} + std::size_t{2} * kWidth];
    alignas(64) static inline thread_local std::int32_t
        bufferedMin[std::size_t{kBufferedBlock} + std::size_t{2} * kWidth];

    // The backward pass: into the buffers, the extrema of block[p + 1 ...] at entry p.
    static void bufferFrontExtrema(const std::int32_t* block, std::int32_t count) {
        const Vec lowest = Stack::lowestValue();
        const Vec highest = Stack::highestValue();
        Vec carryMax = lowest;
        Vec carryMin = highest;
        std::int32_t* const maxima = bufferedMax + kWidth - 1;
        std::int32_t* const minima = bufferedMin + kWidth - 1;
        if constexpr (kWidth == 1) {
            // Two running extrema in scalars; unrolled, as the loop's own steps would be a
            // third of each value's.
            std::int32_t largest = lowest;
            std::int32_t smallest = highest;
#pragma GCC unroll 4
            for (std::int32_t at = count - 1; at >= 0; --at) {
                largest = Lanes::max(largest, block[at]);
                smallest = Lanes::min(smallest, block[at]);
                maxima[at] = largest;
                minima[at] = smallest;
            }
            return;
        }
        for (std::int32_t first = (count - 1) / kWidth * kWidth; first >= 0; first -= kWidth) {
            const int lanes = Stack::lanesLeft(count - first);
            Vec forMax = Stack::loadValues(block + first, lanes);
            Vec forMin = forMax;
            if (lanes < kWidth) {  // lanes past the block fold in nothing
                forMax = Lanes::selectFirst(forMax, lowest, lanes);
                forMin = Lanes::selectFirst(forMin, highest, lanes);
            }
            const Vec largest = Lanes::max(Lanes::suffixMax(forMax), carryMax);
            const Vec smallest = Lanes::min(Lanes::suffixMin(forMin), carryMin);
            carryMax = Lanes::broadcastFirst(largest);
            carryMin = Lanes::broadcastFirst(smallest);
            Lanes::store(maxima + first, largest);
            Lanes::store(minima + first, smallest);
        }
    }

    // Writes front as the move of block[0 ... count - 1] and `pops` pops leave it, from the
    // buffers.
    static void storeBufferedFront(MinMaxStack& front, const std::int32_t* block,
                                   std::int32_t count, std::int32_t pops) {
        const std::int32_t* const maxima = bufferedMax + kWidth;
        const std::int32_t* const minima = bufferedMin + kWidth;
        const std::int32_t top = count - 1 - pops;
        // Level i holds position count - 1 - i, whose extrema entry count - 2 - i holds.
        for (std::int32_t level = 0; level < top; level += kWidth) {
            const int lanes = Stack::lanesLeft(top - level);
            Stack::storeLevels(front, level,
                               Levels{Stack::loadDownward(block, count - level, lanes),
                                      Stack::loadDownward(maxima, count - 1 - level, lanes),
                                      Stack::loadDownward(minima, count - 1 - level, lanes)},
                               lanes);
        }
        front.top = top;
    }
};

}  // namespace stable_stretch::bulk
