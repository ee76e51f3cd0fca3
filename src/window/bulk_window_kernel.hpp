#pragma once
// Bulk window kernel: runs of the two-stack queue's single steps (grow, slide, move) done a
// vector of steps at a time, with running extrema as in-register prefix max/min; O(n) a sweep.
//
// Written once over a vector layer `Lanes` (lanes_plain.hpp, lanes_avx2.hpp, lanes_avx512.hpp)
// and compiled once per instruction set, each in its own translation unit. Everything here is
// a template over `Lanes`, so no two instruction sets ever share a compiled function.
//
// Levels at and above a stack's top are never read, so vectors are stored whole even where
// only their first lanes are pushes: a partial (masked) store would stall the loads that soon
// read the same levels back. Values stored there stay inside the tables.

#include <cstddef>
#include <cstdint>

#include "window/bulk_window_ops.hpp"
#include "window/long_windows.hpp"
#include "window/min_max_stack.hpp"
#include "window/short_windows.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct Kernel {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;

    static std::uint32_t firstLaneBits(int count) {
        return count >= 32 ? ~0U : (1U << static_cast<unsigned>(count)) - 1U;
    }
    // Lanes of a vector that `left` (at least 1) steps still fill.
    static int lanesLeft(std::int32_t left) {
        if constexpr (kWidth == 1) {
            return 1;
        } else {
            return left < kWidth ? static_cast<int>(left) : kWidth;
        }
    }
    static int firstSetLane(std::uint32_t bits) { return __builtin_ctz(bits); }
    // The stack's own maxValue and minValue, spelled out: an inline function shared with other
    // translation units must not be compiled here, for an instruction set they may lack.
    static std::int32_t topMax(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.maxima[stack.top - 1] : kEmptyMax;
    }
    static std::int32_t topMin(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.minima[stack.top - 1] : kEmptyMin;
    }

    // The running extrema of a stack being pushed onto, in every lane: those of its top level.
    struct Carry {
        Vec largest;
        Vec smallest;
    };
    // A push onto an empty stack starts from the value pushed, as a single push stores it as
    // both extrema; otherwise from the top level.
    static Carry carryOf(const MinMaxStack& stack, std::int32_t firstValue) {
        const std::int32_t top = stack.top;
        return {Lanes::broadcast(top > 0 ? stack.maxima[top - 1] : firstValue),
                Lanes::broadcast(top > 0 ? stack.minima[top - 1] : firstValue)};
    }

    // What a vector of pushes stores: the values and the running extrema. Only the first
    // `lanes` lanes are pushes; the carry leaves from the last of them.
    struct Levels {
        Vec values;
        Vec largest;
        Vec smallest;
    };
    static Levels pushLevels(Vec values, Carry& carry, int lanes) {
        const Levels levels{values, Lanes::max(Lanes::prefixMax(values), carry.largest),
                            Lanes::min(Lanes::prefixMin(values), carry.smallest)};
        carry = {Lanes::broadcastLane(levels.largest, lanes - 1),
                 Lanes::broadcastLane(levels.smallest, lanes - 1)};
        return levels;
    }
    static void storeLevels(MinMaxStack& stack, std::int32_t level, const Levels& levels,
                            int lanes) {
        if (lanes == kWidth || level <= kStackCapacity - kWidth) {
            Lanes::store(stack.values + level, levels.values);
            Lanes::store(stack.maxima + level, levels.largest);
            Lanes::store(stack.minima + level, levels.smallest);
        } else {  // the tables' last levels
            Lanes::storeFirst(stack.values + level, levels.values, lanes);
            Lanes::storeFirst(stack.maxima + level, levels.largest, lanes);
            Lanes::storeFirst(stack.minima + level, levels.smallest, lanes);
        }
    }
    static Vec loadValues(const std::int32_t* from, int lanes) {
        return lanes == kWidth ? Lanes::load(from) : Lanes::loadFirst(from, lanes);
    }
    // Lane i holds table[top - 1 - i]: the levels a run of pops uncovers, in order.
    static Vec loadDownward(const std::int32_t* table, std::int32_t top, int lanes) {
        const std::int32_t* lowest = table + (top - lanes);
        return lanes == kWidth ? Lanes::loadReversed(lowest)
                               : Lanes::loadFirstReversed(lowest, lanes);
    }
    static Vec range(Vec largest, Vec smallest) { return Lanes::wrappingSub(largest, smallest); }
    // Above every range: what a measurement of no window gives.
    static constexpr std::int32_t kNoRange = 0x7FFFFFFF;
    static Vec noRange() { return Lanes::broadcast(kNoRange); }
    // What lanes past the values hold so that a max (min) folds in nothing.
    static Vec lowestValue() { return Lanes::broadcast(static_cast<std::int32_t>(0x80000000U)); }
    static Vec highestValue() { return Lanes::broadcast(0x7FFFFFFF); }

    // Grow: pushes values[0], values[1], ... onto `back` while the window stays within
    // `tolerance`, as pushBack followed by windowRange would. `front` does not change, so its
    // extrema are fixed for the run. Returns how many values kept the window within; when
    // that is below `count`, the next value has been pushed as well, and broke it.
    static std::int32_t growRun(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                                std::int32_t tolerance, Carry& carry) {
        MinMaxStack& back = queue.back;
        const std::int32_t base = back.top;
        const Vec frontMax = Lanes::broadcast(topMax(queue.front));
        const Vec frontMin = Lanes::broadcast(topMin(queue.front));
        const Vec limit = Lanes::broadcast(tolerance);
        for (std::int32_t step = 0; step < count; step += kWidth) {
            const int lanes = lanesLeft(count - step);
            const Levels levels = pushLevels(loadValues(values + step, lanes), carry, lanes);
            storeLevels(back, base + step, levels, lanes);
            const Vec windowRange =
                range(Lanes::max(levels.largest, frontMax), Lanes::min(levels.smallest, frontMin));
            const std::uint32_t over = Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (over != 0) {
                const int lane = firstSetLane(over);
                back.top = base + step + lane + 1;
                carry = {Lanes::broadcastLane(levels.largest, lane),
                         Lanes::broadcastLane(levels.smallest, lane)};
                return step + lane;
            }
        }
        back.top = base + count;
        return count;
    }

    // Slide: at a fixed window length, each step pushes the next value onto `back` and, the
    // window being over `tolerance`, pops the oldest from `front`. Stops before the first step
    // whose window is within the tolerance (which grows instead), or when `front` runs empty,
    // or after `count` steps. Returns the steps taken. With `throughEmptyFront`, a step that
    // finds `front` empty is taken too when its window is over the tolerance: its value is
    // pushed, and its pop, which moves `back` over, is left to the caller.
    //
    // With `measureAll`, no step stops the run: each step's range is folded into `least`
    // instead, lane by lane, and the tolerance is not looked at.
    template <bool throughEmptyFront, bool measureAll = false>
    static std::int32_t slideRun(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                                 std::int32_t tolerance, Carry& carry, Vec* least = nullptr) {
        MinMaxStack& front = queue.front;
        MinMaxStack& back = queue.back;
        const std::int32_t frontTop = front.top;
        const std::int32_t backTop = back.top;
        const std::int32_t reach = throughEmptyFront ? frontTop + 1 : frontTop;
        const std::int32_t steps = count < reach ? count : reach;
        const Vec limit = Lanes::broadcast(tolerance);
        const Vec emptyMax = Lanes::broadcast(kEmptyMax);
        const Vec emptyMin = Lanes::broadcast(kEmptyMin);
        std::int32_t taken = steps;
        for (std::int32_t step = 0; step < steps; step += kWidth) {
            const int lanes = lanesLeft(steps - step);
            const Carry before = carry;
            const Levels levels = pushLevels(loadValues(values + step, lanes), carry, lanes);
            storeLevels(back, backTop + step, levels, lanes);
            // Step k tests the window before its pop: front's levels below frontTop - k, and
            // the empty front's sentinels once they run out.
            const std::int32_t frontLeft = frontTop - step;
            Vec frontMax;
            Vec frontMin;
            if (frontLeft >= kWidth) {
                frontMax = loadDownward(front.maxima, frontLeft, kWidth);
                frontMin = loadDownward(front.minima, frontLeft, kWidth);
            } else {
                frontMax = loadDownward(front.maxima, frontLeft, frontLeft);
                frontMin = loadDownward(front.minima, frontLeft, frontLeft);
                frontMax = Lanes::selectFirst(frontMax, emptyMax, frontLeft);
                frontMin = Lanes::selectFirst(frontMin, emptyMin, frontLeft);
            }
            const Vec windowRange =
                range(Lanes::max(levels.largest, frontMax), Lanes::min(levels.smallest, frontMin));
            if constexpr (measureAll) {
                *least = Lanes::min(*least, Lanes::selectFirst(windowRange, noRange(), lanes));
                continue;
            }
            const std::uint32_t within = ~Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (within != 0) {
                const int lane = firstSetLane(within);
                taken = step + lane;
                carry = lane > 0 ? Carry{Lanes::broadcastLane(levels.largest, lane - 1),
                                         Lanes::broadcastLane(levels.smallest, lane - 1)}
                                 : before;
                break;
            }
        }
        back.top = backTop + taken;
        front.top = frontTop - (taken < frontTop ? taken : frontTop);
        return taken;
    }

    // Move: all of `back` onto the empty `front`, reversed, with the running extrema built
    // afresh from the bottom, exactly as popping `back` and pushing onto `front` one by one.
    static void moveBackToFront(WindowQueue& queue) {
        MinMaxStack& front = queue.front;
        MinMaxStack& back = queue.back;
        const std::int32_t count = back.top;
        if (count <= 0) {
            return;
        }
        Carry carry = carryOf(front, back.values[count - 1]);
        for (std::int32_t level = 0; level < count; level += kWidth) {
            const int lanes = lanesLeft(count - level);
            const Levels levels =
                pushLevels(loadDownward(back.values, count - level, lanes), carry, lanes);
            storeLevels(front, level, levels, lanes);
        }
        front.top = count;
        back.top = 0;
    }

    // popFront on a queue whose front is empty and whose back holds pushed[0] to
    // pushed[back.top - 1]: the move and the pop in one pass. The values come from `pushed`
    // rather than from back's table, which the pushes have only just written; front's levels
    // are stored in whole vectors from level 0, each on its own cache lines. The popped level
    // lies above the new top.
    static void moveAndPop(WindowQueue& queue, const std::int32_t* pushed) {
        MinMaxStack& front = queue.front;
        const std::int32_t remaining = queue.back.top - 1;
        queue.back.top = 0;
        front.top = remaining > 0 ? remaining : 0;
        if (remaining < 0) {
            return;  // an empty queue: nothing to move or pop
        }
        // Front starts empty: its bottom level holds the newest value as both extrema.
        Carry carry{Lanes::broadcast(pushed[remaining]), Lanes::broadcast(pushed[remaining])};
        const std::int32_t* const newestFirst = pushed + 1;
        for (std::int32_t level = 0; level < remaining; level += kWidth) {
            const int lanes = lanesLeft(remaining - level);
            const Levels levels =
                pushLevels(loadDownward(newestFirst, remaining - level, lanes), carry, lanes);
            storeLevels(front, level, levels, lanes);
        }
    }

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
        const Vec lowest = lowestValue();
        const Vec highest = highestValue();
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
                const Vec windowRange = range(Lanes::max(current.largest[r], next.largest[r]),
                                              Lanes::min(current.smallest[r], next.smallest[r]));
                const int lanes = lanesLeft(count - r * kWidth);
                if constexpr (measureAll) {
                    *least = Lanes::min(*least, Lanes::selectFirst(windowRange, noRange(), lanes));
                } else {
                    within |= (~Lanes::greater(windowRange, limit) & firstLaneBits(lanes))
                              << static_cast<unsigned>(r * kWidth);
                }
            }
            if (within != 0) {
                const int steps = firstSetLane(within);
                storeFront(queue.front, values + right - count, current, count, steps);
                for (int r = 0; r < kRegs; ++r) {
                    storeLevels(queue.back, r * kWidth,
                                Levels{next.values[r], next.largest[r], next.smallest[r]}, kWidth);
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
        const Vec lowest = lowestValue();
        const Vec highest = highestValue();
        Vec carryMax = lowest;
        Vec carryMin = highest;
        std::int32_t* const maxima = bufferedMax + kWidth - 1;
        std::int32_t* const minima = bufferedMin + kWidth - 1;
        for (std::int32_t first = (count - 1) / kWidth * kWidth; first >= 0; first -= kWidth) {
            const int lanes = lanesLeft(count - first);
            Vec forMax = loadValues(block + first, lanes);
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
            const int lanes = lanesLeft(top - level);
            storeLevels(front, level,
                        Levels{loadDownward(block, count - level, lanes),
                               loadDownward(maxima, count - 1 - level, lanes),
                               loadDownward(minima, count - 1 - level, lanes)},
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

    // cycleRun with the block's front extrema in the buffers.
    template <bool measureAll = false>
    static bool bufferedCycleRun(WindowQueue& queue, const std::int32_t* values,
                                 std::int32_t length, std::int32_t& right, std::int32_t tolerance,
                                 Carry& carry, Vec* least = nullptr) {
        const std::int32_t count = queue.back.top;
        const Vec limit = Lanes::broadcast(tolerance);
        const Vec emptyMax = Lanes::broadcast(kEmptyMax);
        const Vec emptyMin = Lanes::broadcast(kEmptyMin);
        const std::int32_t* const frontMax = bufferedMax + kWidth;
        const std::int32_t* const frontMin = bufferedMin + kWidth;
        const std::int32_t lastFirst = (count - 1) / kWidth * kWidth;
        bufferFrontExtrema(values + right - count, count);
        while (length - right >= count) {
            const std::int32_t* const next = values + right;
            Carry rising{Lanes::broadcast(next[0]), Lanes::broadcast(next[0])};
            // The steps of the vector from `first` on: the first within the tolerance, or -1.
            // On the last of them front is empty.
            const auto within = [&](std::int32_t first, bool last) -> std::int32_t {
                const int lanes = lanesLeft(count - first);
                const Levels levels = pushLevels(loadValues(next + first, lanes), rising, lanes);
                Vec largest = Lanes::load(frontMax + first);
                Vec smallest = Lanes::load(frontMin + first);
                if (last) {
                    const int kept = static_cast<int>(count - 1 - first);
                    largest = Lanes::selectFirst(largest, emptyMax, kept);
                    smallest = Lanes::selectFirst(smallest, emptyMin, kept);
                }
                const Vec windowRange = range(Lanes::max(largest, levels.largest),
                                              Lanes::min(smallest, levels.smallest));
                if constexpr (measureAll) {
                    *least = Lanes::min(*least, Lanes::selectFirst(windowRange, noRange(), lanes));
                    return -1;
                }
                const std::uint32_t bits =
                    ~Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
                return bits != 0 ? first + firstSetLane(bits) : -1;
            };
            std::int32_t steps = -1;
            for (std::int32_t first = 0; first < lastFirst && steps < 0; first += kWidth) {
                steps = within(first, false);
            }
            if (steps < 0) {
                steps = within(lastFirst, true);
            }
            if (steps >= 0) {
                storeBufferedFront(queue.front, values + right - count, count, steps);
                // Back holds the steps' pushes onto it, empty at the last move.
                Carry pushed{Lanes::broadcast(next[0]), Lanes::broadcast(next[0])};
                for (std::int32_t first = 0; first < steps; first += kWidth) {
                    const int lanes = lanesLeft(steps - first);
                    storeLevels(queue.back, first,
                                pushLevels(loadValues(next + first, lanes), pushed, lanes), lanes);
                }
                queue.back.top = steps;
                carry = pushed;
                right += steps;
                return true;
            }
            right += count;
            bufferFrontExtrema(next, count);
        }
        storeBufferedFront(queue.front, values + right - count, count, 0);
        queue.back.top = 0;
        return false;
    }

    // The pop that a step over the tolerance owes, `right` values having been pushed: a level
    // of front, or, front being empty, the move of back onto it, in whole cycles (which go on
    // for as long as the sequence up to `end` allows) where the block fits in registers or
    // the buffers. True when the cycles stopped before a step within the tolerance.
    template <bool measureAll = false>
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
            return bufferedCycleRun<measureAll>(queue, values, end, right, tolerance, carry, least);
        }
        moveAndPop(queue, values + right - blockLength);
        return false;
    }

    // The least range among the windows of `length` values that start at positions 0 to
    // starts - 1 (fewer where the sequence ends first), kNoRange when there is none: a slide
    // at length - 1 values whose every step measures one window, in whole cycles where the
    // window is short enough, on the program-wide queue, found empty and handed back empty.
    static std::int32_t leastWindowRange(std::int32_t length, std::int32_t starts) {
        const std::int32_t sequenceEnd = sequenceLength;
        if (length <= 0 || starts <= 0 || length > sequenceEnd) {
            return kNoRange;
        }
        if (length == 1) {
            return 0;  // a single value
        }
        const std::int32_t windows =
            starts < sequenceEnd - length + 1 ? starts : sequenceEnd - length + 1;
        WindowQueue& queue = windowQueue;
        const std::int32_t* const values = sequence;
        // The first window fills back; each later one is a step that pushes its last value,
        // measures, and pops its predecessor's first.
        Carry carry = carryOf(queue.back, values[0]);
        growRun(queue, values, length, kNoRange, carry);  // nothing is over kNoRange
        Vec least = range(carry.largest, carry.smallest);
        std::int32_t right = length;
        const std::int32_t end = length - 1 + windows;
        popOwed<true>(queue, values, end, right, 0, carry, &least);
        while (right < end) {
            if (queue.back.top == 0) {
                carry = carryOf(queue.back, values[right]);
            }
            const std::int32_t frontTop = queue.front.top;
            const std::int32_t slid =
                slideRun<true, true>(queue, values + right, end - right, 0, carry, &least);
            right += slid;
            if (slid == frontTop + 1) {  // through the empty front: its pop moves back over
                popOwed<true>(queue, values, end, right, 0, carry, &least);
            }
        }
        queue.front.top = 0;
        queue.back.top = 0;
        std::int32_t lanes[static_cast<std::size_t>(kWidth)];
        Lanes::store(lanes, least);
        std::int32_t lowest = kNoRange;
        for (const std::int32_t lane : lanes) {
            lowest = lane < lowest ? lane : lowest;
        }
        return lowest;
    }

    // The smallest and largest value of each block of `blockLength` values of values[0] to
    // values[count - 1] (the last block may be shorter) into blockMin and blockMax, and of
    // all of them: vertical min and max over the block's vectors, then across the lanes.
    static ValueRange blockExtrema(const std::int32_t* values, std::int32_t count,
                                   std::int32_t blockLength, std::int32_t* blockMin,
                                   std::int32_t* blockMax) {
        const Vec lowest = lowestValue();
        const Vec highest = highestValue();
        Vec wholeMin = highest;
        Vec wholeMax = lowest;
        std::int32_t lanes[static_cast<std::size_t>(kWidth)];
        for (std::int32_t first = 0, block = 0; first < count; first += blockLength, ++block) {
            const std::int32_t end = count - first < blockLength ? count : first + blockLength;
            Vec smallest = highest;
            Vec largest = lowest;
            for (std::int32_t at = first; at < end; at += kWidth) {
                const int inBlock = lanesLeft(end - at);
                const Vec v = loadValues(values + at, inBlock);
                smallest = Lanes::min(smallest, Lanes::selectFirst(v, highest, inBlock));
                largest = Lanes::max(largest, Lanes::selectFirst(v, lowest, inBlock));
            }
            wholeMin = Lanes::min(wholeMin, smallest);
            wholeMax = Lanes::max(wholeMax, largest);
            Lanes::store(lanes, Lanes::prefixMin(smallest));
            blockMin[block] = lanes[kWidth - 1];
            Lanes::store(lanes, Lanes::prefixMax(largest));
            blockMax[block] = lanes[kWidth - 1];
        }
        ValueRange whole{};
        Lanes::store(lanes, Lanes::prefixMin(wholeMin));
        whole.smallest = lanes[kWidth - 1];
        Lanes::store(lanes, Lanes::prefixMax(wholeMax));
        whole.largest = lanes[kWidth - 1];
        return whole;
    }

    // The bulk operations on any queue, for callers outside the sweep.
    static std::int32_t grow(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                             std::int32_t tolerance) {
        if (count <= 0) {
            return 0;
        }
        Carry carry = carryOf(queue.back, values[0]);
        return growRun(queue, values, count, tolerance, carry);
    }
    static std::int32_t slide(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                              std::int32_t tolerance) {
        if (count <= 0 || queue.front.top <= 0) {
            return 0;
        }
        Carry carry = carryOf(queue.back, values[0]);
        return slideRun<false>(queue, values, count, tolerance, carry);
    }
    static void popFront(WindowQueue& queue) {
        if (queue.front.top > 0) {
            --queue.front.top;
        } else {
            moveAndPop(queue, queue.back.values);
        }
    }

    using Short = ShortWindows<Lanes>;
    // From this best length on the long-window method takes over from the queue's cycles.
    static constexpr std::int32_t kLongWindow = 64;

    // True when every value that the short windows saw lies in the band.
    static bool withinBand(const typename Short::Seen& seen) {
        std::int32_t lowest[static_cast<std::size_t>(kWidth)];
        std::int32_t highest[static_cast<std::size_t>(kWidth)];
        Lanes::store(lowest, seen.lowest);
        Lanes::store(highest, seen.highest);
        bool within = true;
        for (int lane = 0; lane < kWidth; ++lane) {
            within = within && lowest[lane] >= kLowestValue && highest[lane] <= kHighestValue;
        }
        return within;
    }

    // The sweep of scanLongestWindow: the window never shrinks below the best length, grows
    // while within the tolerance (each step a new best, the leftmost of its length) and
    // otherwise slides on. Short windows are tested a vector of windows at a time, longer
    // ones on the queue. Stops early once the best length reaches `stopLength`. The queue is
    // found empty and handed back empty.
    static AnswerPair sweep(std::int32_t tolerance, std::int32_t stopLength) {
        const std::int32_t length = sequenceLength;
        // A single value has range 0, so a negative tolerance admits no window at all.
        if (length <= 0 || tolerance < 0) {
            return {1, 0};
        }
        SweepState state{0, 0, 0};
        typename Short::Seen seen{Lanes::broadcast(0), Lanes::broadcast(0)};
        Short::run(sequence, length, tolerance, stopLength, state, seen);
        queueSweep(tolerance, stopLength < kLongWindow ? stopLength : kLongWindow, state);
        LongWindows<Lanes>::run(sequence, length, tolerance, stopLength, state, seen,
                                windowQueue.front.maxima, windowQueue.front.minima);
        if (!withinBand(seen)) {
            // Outside the band only the queue's own ranges (sentinels, wrapping) count.
            state = {0, 0, 0};
        }
        queueSweep(tolerance, stopLength, state);
        return {state.bestEnd - state.bestLength + 1, state.bestEnd};
    }

    // The sweep on the queue, as runs of grow and slide, from `state` on: the best window's
    // length of values before state.right enter the queue first.
    static void queueSweep(std::int32_t tolerance, std::int32_t stopLength, SweepState& state) {
        const std::int32_t length = sequenceLength;
        if (state.right >= length || state.bestLength >= stopLength) {
            return;
        }
        WindowQueue& queue = windowQueue;
        const std::int32_t* const values = sequence;
        std::int32_t right = state.right;  // values pushed so far
        std::int32_t bestLength = state.bestLength;
        std::int32_t bestEnd = state.bestEnd;
        Carry carry{};  // back's running extrema, while back holds a value
        if (bestLength > 0) {
            carry = carryOf(queue.back, values[right - bestLength]);
            growRun(queue, values + right - bestLength, bestLength, kNoRange, carry);
        }
        while (true) {
            // Grow while within the tolerance, up to the length asked for.
            const std::int32_t left = length - right;
            const std::int32_t room = stopLength - bestLength;
            const std::int32_t limit = room < left ? room : left;
            if (queue.back.top == 0) {
                carry = carryOf(queue.back, values[right]);
            }
            const std::int32_t grown = growRun(queue, values + right, limit, tolerance, carry);
            if (grown > 0) {
                bestLength += grown;
                right += grown;
                bestEnd = right;
            }
            if (grown == limit) {
                break;  // the end of the sequence, or the length asked for
            }
            // The value that broke the tolerance is in; its step pops, then slides follow,
            // each over the tolerance, until one is within it or the sequence ends.
            ++right;
            bool within = popOwed(queue, values, length, right, tolerance, carry);
            while (!within && right < length) {
                if (queue.back.top == 0) {
                    carry = carryOf(queue.back, values[right]);
                }
                const std::int32_t frontTop = queue.front.top;
                const std::int32_t slid =
                    slideRun<true>(queue, values + right, length - right, tolerance, carry);
                right += slid;
                // Only a slide through the empty front leaves a pop to do; any other stops
                // before a step within the tolerance, or at the end.
                if (slid != frontTop + 1) {
                    break;
                }
                within = popOwed(queue, values, length, right, tolerance, carry);
            }
            if (right == length) {
                break;
            }
        }
        // Every value left in the queue would be popped: an empty queue is what remains.
        queue.front.top = 0;
        queue.back.top = 0;
        state = {right, bestLength, bestEnd};
    }
};

}  // namespace stable_stretch::bulk
