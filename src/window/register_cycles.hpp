#pragma once
// Register cycles: the queue's cycles for blocks of up to 32 values, both blocks' extrema held
// in vector registers, a cycle's range tests one 32-bit mask; O(1) a step, nothing stored.
//
// Where a block fits in kRegs vectors, a whole cycle is one vector of range tests: lane k
// pairs front's levels as the last move left them, minus k pops (the previous block's
// extrema from position k + 1 on, or the empty front's sentinels at k = B - 1), with back's
// running extrema after k + 1 pushes (the block's prefix). Nothing is stored while cycles
// run: the queue's levels are written once, when the run ends (through the cycle buffers).

#include <cstddef>
#include <cstdint>

#include "window/cycle_buffers.hpp"
#include "window/min_max_stack.hpp"
#include "window/stack_vectors.hpp"
#include "window/sweep_state.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct RegisterCycles {
    using Stack = StackVectors<Lanes>;
    using Buffers = CycleBuffers<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    using Levels = typename Stack::Levels;
    static constexpr int kWidth = Lanes::kWidth;

    // A block of B values in kRegs vectors, and the running extrema back or front takes
    // from them.
    template <int kRegs>
    struct Block {
        static constexpr std::size_t kVectors = kRegs;
        Vec values[kVectors];  // position p in lane p % kWidth of vector p / kWidth
        Vec largest[kVectors];
        Vec smallest[kVectors];
    };

    template <int kRegs>
    static void loadBlock(const std::int32_t* from, std::int32_t count, Block<kRegs>& block) {
        for (int r = 0; r < kRegs; ++r) {
            const std::int32_t lanes = count - r * kWidth;
            block.values[r] = lanes >= kWidth
                                  ? Lanes::load(from + std::ptrdiff_t{r} * kWidth)
                                  : Lanes::loadFirst(from + std::ptrdiff_t{r} * kWidth, lanes);
        }
    }

    // The extrema of back after each push of the block onto an empty back.
    template <int kRegs>
    static void backExtrema(Block<kRegs>& block) {
        for (int r = 0; r < kRegs; ++r) {
            block.largest[r] = Lanes::prefixMax(block.values[r]);
            block.smallest[r] = Lanes::prefixMin(block.values[r]);
            if (r > 0) {
                block.largest[r] = Lanes::max(
                    block.largest[r], Lanes::broadcastLane(block.largest[r - 1], kWidth - 1));
                block.smallest[r] = Lanes::min(
                    block.smallest[r], Lanes::broadcastLane(block.smallest[r - 1], kWidth - 1));
            }
        }
    }

    // The extrema of front's top level after the block's move and k more pops, in lane k:
    // those of positions k + 1 to count - 1, and the sentinels in lane count - 1.
    template <int kRegs>
    static void frontExtrema(Block<kRegs>& block, std::int32_t count) {
        const Vec lowest = Stack::lowestValue();
        const Vec highest = Stack::highestValue();
        for (int r = kRegs - 1; r >= 0; --r) {
            const std::int32_t lanes = count - r * kWidth;
            Vec forMax = block.values[r];
            Vec forMin = block.values[r];
            if (lanes < kWidth) {  // lanes past the block fold in nothing
                forMax = Lanes::selectFirst(forMax, lowest, lanes);
                forMin = Lanes::selectFirst(forMin, highest, lanes);
            }
            block.largest[r] = Lanes::suffixMax(forMax);
            block.smallest[r] = Lanes::suffixMin(forMin);
            if (r < kRegs - 1) {
                block.largest[r] =
                    Lanes::max(block.largest[r], Lanes::broadcastFirst(block.largest[r + 1]));
                block.smallest[r] =
                    Lanes::min(block.smallest[r], Lanes::broadcastFirst(block.smallest[r + 1]));
            }
        }
        const Vec emptyMax = Lanes::broadcast(kEmptyMax);
        const Vec emptyMin = Lanes::broadcast(kEmptyMin);
        for (int r = 0; r < kRegs; ++r) {
            block.largest[r] = Lanes::shiftDownOne(block.largest[r],
                                                   r + 1 < kRegs ? block.largest[r + 1] : emptyMax);
            block.smallest[r] = Lanes::shiftDownOne(
                block.smallest[r], r + 1 < kRegs ? block.smallest[r + 1] : emptyMin);
        }
        const int last = static_cast<int>((count - 1) / kWidth);
        const int kept = static_cast<int>(count - 1 - last * kWidth);
        block.largest[last] = Lanes::selectFirst(block.largest[last], emptyMax, kept);
        block.smallest[last] = Lanes::selectFirst(block.smallest[last], emptyMin, kept);
    }

    // Runs whole cycles from a queue whose front is empty, whose back holds the block of
    // values[right - B] to values[right - 1], and whose next popFront is due. Stops before
    // the first step within `tolerance` (true: back and front as that step finds them, and
    // the carry back's), or when fewer than B values are left (false: the last move and
    // pop done). `right` counts the values pushed.
    //
    // With `measureAll`, no step stops the run: each step's range is folded into `least`.
    template <int kRegs, bool measureAll>
    static bool cycleRun(WindowQueue& queue, const std::int32_t* values, std::int32_t length,
                         std::int32_t& right, std::int32_t tolerance, Carry& carry, Vec* least) {
        const std::int32_t count = queue.back.top;
        const Vec limit = Lanes::broadcast(tolerance);
        Block<kRegs> current;
        loadBlock(values + right - count, count, current);
        frontExtrema(current, count);
        while (length - right >= count) {
            Block<kRegs> next;
            loadBlock(values + right, count, next);
            backExtrema(next);
            std::uint32_t within = 0;
            for (int r = 0; r < kRegs; ++r) {
                const Vec windowRange =
                    Stack::range(Lanes::max(current.largest[r], next.largest[r]),
                                 Lanes::min(current.smallest[r], next.smallest[r]));
                const int lanes = Stack::lanesLeft(count - r * kWidth);
                if constexpr (measureAll) {
                    *least = Lanes::min(*least,
                                        Lanes::selectFirst(windowRange, Stack::noRange(), lanes));
                } else {
                    within |= (~Lanes::greater(windowRange, limit) & firstLaneBits(lanes))
                              << static_cast<unsigned>(r * kWidth);
                }
            }
            if (within != 0) {
                const int steps = Stack::firstSetLane(within);
                storeFront(queue.front, values + right - count, current, count, steps);
                for (int r = 0; r < kRegs; ++r) {
                    Stack::storeLevels(queue.back, r * kWidth,
                                       Levels{next.values[r], next.largest[r], next.smallest[r]},
                                       kWidth);
                }
                queue.back.top = steps;
                if (steps > 0) {
                    const int r = (steps - 1) / kWidth;
                    const int lane = (steps - 1) % kWidth;
                    carry = {Lanes::broadcastLane(next.largest[r], lane),
                             Lanes::broadcastLane(next.smallest[r], lane)};
                }
                right += steps;
                return true;
            }
            right += count;
            current = next;
            frontExtrema(current, count);
        }
        storeFront(queue.front, values + right - count, current, count, 0);
        queue.back.top = 0;
        return false;
    }

    // Blocks of up to 32 positions, so that one 32-bit mask holds a cycle's range tests, and
    // few enough vectors that two blocks stay in registers; none at width 1.
    static constexpr int kBlockVectors = kWidth == 1 ? 0 : (kWidth >= 16 ? 2 : 32 / kWidth);

    // cycleRun with the fewest vectors that hold back's block.
    template <int kRegs, bool measureAll = false>
    static bool cycles(WindowQueue& queue, const std::int32_t* values, std::int32_t length,
                       std::int32_t& right, std::int32_t tolerance, Carry& carry,
                       Vec* least = nullptr) {
        if constexpr (kRegs < kBlockVectors) {
            if (queue.back.top > kRegs * kWidth) {
                return cycles<kRegs + 1, measureAll>(queue, values, length, right, tolerance, carry,
                                                     least);
            }
        }
        return cycleRun<kRegs, measureAll>(queue, values, length, right, tolerance, carry, least);
    }

    // Writes front as the move of block[0 ... count - 1], whose front extrema `held` holds, and
    // `pops` pops leave it: through the buffers, as the buffered cycles do.
    template <int kRegs>
    static void storeFront(MinMaxStack& front, const std::int32_t* block, const Block<kRegs>& held,
                           std::int32_t count, std::int32_t pops) {
        for (int r = 0; r < kRegs; ++r) {
            Lanes::store(Buffers::bufferedMax + std::ptrdiff_t{r + 1} * kWidth, held.largest[r]);
            Lanes::store(Buffers::bufferedMin + std::ptrdiff_t{r + 1} * kWidth, held.smallest[r]);
        }
        Buffers::storeBufferedFront(front, block, count, pops);
    }
};

}  // namespace stable_stretch::bulk
