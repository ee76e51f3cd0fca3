#pragma once
// Queue cycles: a fixed-length slide as whole fill-and-move cycles of the two-stack queue, a
// vector of range tests a cycle; O(1) a step, the queue's levels written once a run.

#include <cstddef>
#include <cstdint>

#include "window/min_max_stack.hpp"
#include "window/one_way_steps.hpp"
#include "window/queue_runs.hpp"
#include "window/stack_vectors.hpp"
#include "window/sweep_state.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct QueueCycles {
    using Stack = StackVectors<Lanes>;
    using Runs = QueueRuns<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    using Levels = typename Stack::Levels;
    static constexpr int kWidth = Lanes::kWidth;

    // Cycles: in a slide at window length L, every L + 1 steps fill `back` with a block of
    // B = L + 1 consecutive values and move it onto `front`, whose levels the next block's
    // steps then pop. Where a block fits in kRegs vectors, a whole cycle is one vector of
    // range tests: lane k pairs front's levels as the last move left them, minus k pops (the
    // previous block's extrema from position k + 1 on, or the empty front's sentinels at
    // k = B - 1), with back's running extrema after k + 1 pushes (the block's prefix). Nothing
    // is stored while cycles run: the queue's levels are written once, when the run ends.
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

    // Cycles of blocks longer than kBlockVectors vectors, up to kBufferedBlock values: the
    // same range tests, with front's extrema (as the last move left them, by position in the
    // block) kept in a small buffer that stays in the first-level cache instead of registers.
    // Each cycle is a forward pass over the next block (back's running extrema, the tests)
    // and a backward pass (its extrema from each position on, for the cycle after). The
    // queue's levels are written once, when the run ends.
    // Past some tens of thousands the buffers outgrow the second-level cache and the queue's
    // own tables do as well (measured); 2 x 256 KiB of static storage, touched only as used.
    static constexpr std::int32_t kBufferedBlock = 65536;
    // Front's extrema: entry p holds those of positions p + 1 to the block's end; the
    // vectors of the backward pass store one entry early, so the table starts a vector in.
    alignas(64) static inline std::int32_t
        bufferedMax[std::size_t{kBufferedBlock} + std::size_t{2} * kWidth];
    alignas(64) static inline std::int32_t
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

    // Writes front as the move of block[0 ... count - 1], whose front extrema `held` holds, and
    // `pops` pops leave it: through the buffers, as the buffered cycles do.
    template <int kRegs>
    static void storeFront(MinMaxStack& front, const std::int32_t* block, const Block<kRegs>& held,
                           std::int32_t count, std::int32_t pops) {
        for (int r = 0; r < kRegs; ++r) {
            Lanes::store(bufferedMax + std::ptrdiff_t{r + 1} * kWidth, held.largest[r]);
            Lanes::store(bufferedMin + std::ptrdiff_t{r + 1} * kWidth, held.smallest[r]);
        }
        storeBufferedFront(front, block, count, pops);
    }

    using OneWay = OneWaySteps<Lanes>;
    using Way = typename OneWay::Way;
    // Cycles the one-way test waits at most after blocks that turned back.
    static constexpr std::int32_t kOneWayLongestWait = 63;

    // cycleRun with the block's front extrema in the buffers.
    //
    // With `groupsOfFour`, at width 1, four steps share a test where the window they all
    // contain (front from the last one's pop on, back up to the first one's push) is over the
    // tolerance: then all four are, and slide. Only for callers that discard what the run
    // finds unless every value lies in the band, where ranges neither wrap nor meet the
    // sentinels: outside it a wider window's range can wrap below a narrower one's.
    template <bool measureAll = false, bool groupsOfFour = false>
    static bool bufferedCycleRun(WindowQueue& queue, const std::int32_t* values,
                                 std::int32_t length, std::int32_t& right, std::int32_t tolerance,
                                 Carry& carry, Vec* least = nullptr) {
        const std::int32_t count = queue.back.top;
        const Vec limit = Lanes::broadcast(tolerance);
        const Vec emptyMax = Lanes::broadcast(kEmptyMax);
        const Vec emptyMin = Lanes::broadcast(kEmptyMin);
        const std::int32_t* frontMax = bufferedMax + kWidth;
        const std::int32_t* frontMin = bufferedMin + kWidth;
        const std::int32_t lastFirst = (count - 1) / kWidth * kWidth;
        // With vectors, a block whose values run one way, the value after it going on so,
        // stands for its own front extrema, as in the long windows: every step's window takes
        // in that value. Nothing is stored then but where the run ends on that block.
        bool standsForItself = false;
        const auto takeFront = [&](const std::int32_t* block) {
            if constexpr (kWidth > 1 && groupsOfFour && !measureAll) {
                if (block + count < values + length &&
                    OneWay::wayOfVectors(block, 0, count, count + 1) != Way::mixed) {
                    frontMax = block + 1;
                    frontMin = block + 1;
                    standsForItself = true;
                    return;
                }
            }
            bufferFrontExtrema(block, count);
            frontMax = bufferedMax + kWidth;
            frontMin = bufferedMin + kWidth;
            standsForItself = false;
        };
        const auto storeFrontLevels = [&](std::int32_t pops) {
            if (standsForItself) {
                bufferFrontExtrema(values + right - count, count);
            }
            storeBufferedFront(queue.front, values + right - count, count, pops);
        };
        takeFront(values + right - count);
        // Where the values may run one way from: after a block that did not, the next try
        // waits until its turn has passed and a few cycles more, longer after each such block
        // (noise turns back every few values).
        std::int32_t oneWayFrom = right;
        std::int32_t oneWayWait = 0;
        while (length - right >= count) {
            std::int32_t step = 0;  // where the cycle's steps begin: some may have slid below
            if constexpr (kWidth == 1 && groupsOfFour && !measureAll) {
                if (right >= oneWayFrom) {
                    // Whole cycles at once while the values run one way: the windows' ranges
                    // are differences of two values, and no cycle needs its backward pass.
                    const std::int32_t* const from = values + right;
                    Way way = Way::mixed;
                    const std::int32_t* const turn = OneWay::stretchEnd(from - count, from, way);
                    if (turn != from) {
                        oneWayWait = oneWayWait < kOneWayLongestWait ? 2 * oneWayWait + 1
                                                                     : kOneWayLongestWait;
                        const std::int64_t passed = (turn - values) + std::int64_t{count};
                        const std::int64_t waited = right + std::int64_t{oneWayWait} * count;
                        const std::int64_t later = passed > waited ? passed : waited;
                        oneWayFrom = later < length ? static_cast<std::int32_t>(later) : length;
                    } else {
                        oneWayWait = 0;
                        const std::int32_t* const to =
                            from + (length - right) / count * std::ptrdiff_t{count};
                        bool turned = false;
                        const std::ptrdiff_t at = way == Way::rising
                                                      ? OneWay::template slides<true>(
                                                            from, to, count - 1, tolerance, turned)
                                                      : OneWay::template slides<false>(
                                                            from, to, count - 1, tolerance, turned);
                        // The cycle where they stopped, from its block's extrema on.
                        const std::int32_t cycles = static_cast<std::int32_t>(at / count);
                        if (cycles > 0) {
                            right += cycles * count;
                            takeFront(values + right - count);
                        }
                        if (from + at == to) {
                            continue;
                        }
                        if (turned) {
                            oneWayFrom = static_cast<std::int32_t>((from + at) - values) + count;
                        }
                        step = static_cast<std::int32_t>(at) - cycles * count;
                    }
                }
            }
            const std::int32_t* const next = values + right;
            Carry rising{Lanes::broadcast(next[0]), Lanes::broadcast(next[0])};
            if constexpr (kWidth == 1) {
                if (step > 0) {  // steps that slid one way: their values' extrema are the ends
                    rising = {Lanes::max(next[0], next[step - 1]),
                              Lanes::min(next[0], next[step - 1])};
                }
            }
            // The steps of the vector from `first` on: the first within the tolerance, or -1.
            // On the last of them front is empty.
            const auto within = [&](std::int32_t first, bool last) -> std::int32_t {
                const int lanes = Stack::lanesLeft(count - first);
                const Levels levels =
                    Stack::pushLevels(Stack::loadValues(next + first, lanes), rising, lanes);
                Vec largest = Lanes::load(frontMax + first);
                Vec smallest = Lanes::load(frontMin + first);
                if (last) {
                    const int kept = static_cast<int>(count - 1 - first);
                    largest = Lanes::selectFirst(largest, emptyMax, kept);
                    smallest = Lanes::selectFirst(smallest, emptyMin, kept);
                }
                const Vec windowRange = Stack::range(Lanes::max(largest, levels.largest),
                                                     Lanes::min(smallest, levels.smallest));
                if constexpr (measureAll) {
                    *least = Lanes::min(*least,
                                        Lanes::selectFirst(windowRange, Stack::noRange(), lanes));
                    return -1;
                }
                const std::uint32_t bits =
                    ~Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
                return bits != 0 ? first + Stack::firstSetLane(bits) : -1;
            };
            std::int32_t steps = -1;
            if constexpr (kWidth == 1 && groupsOfFour && !measureAll) {
                // None of the four is the last step, whose front is empty.
                while (step + 4 <= lastFirst) {
                    const std::int32_t firstMax = Lanes::max(rising.largest, next[step]);
                    const std::int32_t firstMin = Lanes::min(rising.smallest, next[step]);
                    if (Lanes::greater(Stack::range(Lanes::max(frontMax[step + 3], firstMax),
                                                    Lanes::min(frontMin[step + 3], firstMin)),
                                       limit) != 0) {
                        const std::int32_t restMax =
                            Lanes::max(Lanes::max(next[step + 1], next[step + 2]), next[step + 3]);
                        const std::int32_t restMin =
                            Lanes::min(Lanes::min(next[step + 1], next[step + 2]), next[step + 3]);
                        rising = {Lanes::max(firstMax, restMax), Lanes::min(firstMin, restMin)};
                        step += 4;
                        continue;
                    }
                    // A step within the tolerance is near: the rest of the cycle step by step.
                    break;
                }
            }
            if constexpr (kWidth > 1 && groupsOfFour && !measureAll) {
                // Four vectors of steps share a test where the window they all contain (front
                // from the last one's pop on, back up to the first one's push) is over the
                // tolerance: then all of them slide, as on noisy data they mostly do, and back's
                // extrema take the four vectors at once; else they are tested one by one, and
                // the next four together again. None of them is the last step.
                constexpr std::int32_t kShared = 4 * kWidth;
                while (step + kShared <= lastFirst && steps < 0) {
                    const Vec firstValue = Lanes::broadcast(next[step]);
                    const Vec containedRange =
                        Stack::range(Lanes::max(Lanes::broadcast(frontMax[step + kShared - 1]),
                                                Lanes::max(rising.largest, firstValue)),
                                     Lanes::min(Lanes::broadcast(frontMin[step + kShared - 1]),
                                                Lanes::min(rising.smallest, firstValue)));
                    if ((Lanes::greater(containedRange, limit) & 1U) == 0) {
                        for (const std::int32_t last = step + kShared; step < last && steps < 0;
                             step += kWidth) {
                            steps = within(step, false);
                        }
                        continue;
                    }
                    enterVectors<Lanes, kShared / kWidth>(next + step, rising.largest,
                                                          rising.smallest);
                    step += kShared;
                }
            }
#pragma GCC unroll 4
            for (; step < lastFirst && steps < 0; step += kWidth) {
                steps = within(step, false);
            }
            if (steps < 0) {
                steps = within(lastFirst, true);
            }
            if (steps >= 0) {
                storeFrontLevels(steps);
                // Back holds the steps' pushes onto it, empty at the last move.
                Carry pushed{Lanes::broadcast(next[0]), Lanes::broadcast(next[0])};
                for (std::int32_t first = 0; first < steps; first += kWidth) {
                    const int lanes = Stack::lanesLeft(steps - first);
                    Stack::storeLevels(
                        queue.back, first,
                        Stack::pushLevels(Stack::loadValues(next + first, lanes), pushed, lanes),
                        lanes);
                }
                queue.back.top = steps;
                carry = pushed;
                right += steps;
                return true;
            }
            right += count;
            takeFront(next);
        }
        storeFrontLevels(0);
        queue.back.top = 0;
        return false;
    }

    // The pop that a step over the tolerance owes, `right` values having been pushed: a level
    // of front, or, front being empty, the move of back onto it, in whole cycles (which go on
    // for as long as the sequence up to `end` allows) where the block fits in registers or
    // the buffers. True when the cycles stopped before a step within the tolerance.
    template <bool measureAll = false, bool groupsOfFour = false>
    static bool popOwed(WindowQueue& queue, const std::int32_t* values, std::int32_t end,
                        std::int32_t& right, std::int32_t tolerance, Carry& carry,
                        Vec* least = nullptr) {
        const std::int32_t blockLength = queue.back.top;
        if (queue.front.top > 0) {
            --queue.front.top;
            return false;
        }
        if constexpr (kBlockVectors > 0) {
            if (blockLength <= kBlockVectors * kWidth) {
                return cycles<1, measureAll>(queue, values, end, right, tolerance, carry, least);
            }
        }
        if (blockLength <= kBufferedBlock) {
            return bufferedCycleRun<measureAll, groupsOfFour>(queue, values, end, right, tolerance,
                                                              carry, least);
        }
        Runs::moveAndPop(queue, values + right - blockLength);
        return false;
    }
};

}  // namespace stable_stretch::bulk
