#pragma once
// Buffered cycles: the queue's cycles for blocks longer than the register cycles take, front's
// extrema in the cycle buffers; a forward and a backward pass a block, O(1) a step.
//
// The same range tests as the register cycles, with front's extrema (as the last move left
// them, by position in the block) in the cycle buffers instead of registers. Each cycle is a
// forward pass over the next block (back's running extrema, the tests) and a backward pass
// (its extrema from each position on, for the cycle after). The queue's levels are written
// once, when the run ends.
//
// Where the caller assumes the band (it discards what the run finds unless every value lies
// in the band, where ranges neither wrap nor meet the sentinels), shortcuts are taken: at
// width 1, whole cycles over values that run one way, and four steps to a test where the
// window they share is over the tolerance; with vectors, a block whose values run one way
// stands for its own front extrema, and four vectors of steps share a test.

#include <cstddef>
#include <cstdint>

#include "window/cycle_buffers.hpp"
#include "window/min_max_stack.hpp"
#include "window/one_way_steps.hpp"
#include "window/stack_vectors.hpp"
#include "window/sweep_state.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct BufferedCycles {
    using Stack = StackVectors<Lanes>;
    using Buffers = CycleBuffers<Lanes>;
    using OneWay = OneWaySteps<Lanes>;
    using Way = typename OneWay::Way;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    using Levels = typename Stack::Levels;
    static constexpr int kWidth = Lanes::kWidth;

    // Cycles the one-way test waits at most after blocks that turned back.
    static constexpr std::int32_t kOneWayLongestWait = 63;

    // What a run of cycles carries from one cycle to the next.
    struct Run {
        WindowQueue& queue;
        const std::int32_t* values;
        std::int32_t length;  // the sequence's end
        std::int32_t& right;  // values pushed
        std::int32_t tolerance;
        Vec limit;               // the tolerance in every lane
        std::int32_t count;      // B, the block's values
        std::int32_t lastFirst;  // the first step of a cycle's last vector
        // At width 1, the first step of the last group of four before the last step; where no
        // group fits, -1, the value before the block (pushed already, so a valid address).
        std::int32_t lastGroup;
        const std::int32_t* frontMax;  // front's extrema by position in the block
        const std::int32_t* frontMin;
        // With vectors, a block whose values run one way, the value after it going on so,
        // stands for its own front extrema, as in the long windows: every step's window takes
        // in that value. Nothing is stored then but where the run ends on that block.
        bool standsForItself;
        // Where the values may run one way from: after a block that did not, the next try
        // waits until its turn has passed and a few cycles more, longer after each such block
        // (noise turns back every few values).
        std::int32_t oneWayFrom;
        std::int32_t oneWayWait;
    };

    // One cycle's steps over the block at `next`: where they begin (some may have slid below)
    // and back's running extrema up to there.
    struct Cycle {
        const std::int32_t* next;
        std::int32_t step;
        Carry rising;
    };

    // The register cycles' run with the block's front extrema in the buffers: whole cycles
    // from a queue whose front is empty, whose back holds the block of values[right - B] to
    // values[right - 1], and whose next popFront is due. Stops before the first step within
    // `tolerance` (true: back and front as that step finds them, and the carry back's), or
    // when fewer than B values are left (false: the last move and pop done). `right` counts
    // the values pushed. With `measureAll`, no step stops the run: each step's range is folded
    // into `least`. With `assumeBand`, the shortcuts that hold only within the band are taken.
    // Out of line, as the compiler chose it for the most part before this was split up:
    // inlined into the sweep, its loops kept fewer values in registers.
    template <bool measureAll = false, bool assumeBand = false>
    [[gnu::noinline]] static bool run(WindowQueue& queue, const std::int32_t* values,
                                      std::int32_t length, std::int32_t& right,
                                      std::int32_t tolerance, Carry& carry, Vec* least = nullptr) {
        constexpr bool kShortcuts = assumeBand && !measureAll;
        const std::int32_t count = queue.back.top;
        Run run{queue,
                values,
                length,
                right,
                tolerance,
                Lanes::broadcast(tolerance),
                count,
                (count - 1) / kWidth * kWidth,
                count - 1 >= 4 ? count - 5 : -1,
                Buffers::bufferedMax + kWidth,
                Buffers::bufferedMin + kWidth,
                false,
                right,
                0};
        takeFront<kShortcuts>(run, values + right - count);
        while (length - right >= count) {
            std::int32_t step = 0;
            if constexpr (kWidth == 1 && kShortcuts) {
                if (right >= run.oneWayFrom && oneWayCycles(run, step)) {
                    continue;
                }
            }
            Cycle cycle = startCycle(run, step);
            const std::int32_t steps = cycleSteps<measureAll, kShortcuts>(run, cycle, least);
            if (steps >= 0) {
                endInCycle(run, cycle.next, steps, carry);
                return true;
            }
            right += count;
            takeFront<kShortcuts>(run, cycle.next);
        }
        storeFrontLevels(run, 0);
        queue.back.top = 0;
        return false;
    }

private:
    // Front as the move of `block` leaves it: the block's own values where they stand for its
    // extrema (a shortcut), else its backward pass into the buffers.
    template <bool shortcuts>
    [[gnu::always_inline]] static void takeFront(Run& run, const std::int32_t* block) {
        if constexpr (kWidth > 1 && shortcuts) {
            if (block + run.count < run.values + run.length &&
                OneWay::wayOfVectors(block, 0, run.count, run.count + 1) != Way::mixed) {
                run.frontMax = block + 1;
                run.frontMin = block + 1;
                run.standsForItself = true;
                return;
            }
        }
        Buffers::bufferFrontExtrema(block, run.count);
        run.frontMax = Buffers::bufferedMax + kWidth;
        run.frontMin = Buffers::bufferedMin + kWidth;
        run.standsForItself = false;
    }

    // Writes front's levels as the last move and `pops` pops leave them.
    [[gnu::always_inline]] static void storeFrontLevels(Run& run, std::int32_t pops) {
        const std::int32_t* const block = run.values + run.right - run.count;
        if (run.standsForItself) {
            Buffers::bufferFrontExtrema(block, run.count);
        }
        Buffers::storeBufferedFront(run.queue.front, block, run.count, pops);
    }

    // At width 1, whole cycles at once while the values run one way: the windows' ranges are
    // differences of two values, and no cycle needs its backward pass. True when they reached
    // the last whole cycle; else `step` is where the cycle they stopped in goes on.
    [[gnu::always_inline]] static bool oneWayCycles(Run& run, std::int32_t& step) {
        const std::int32_t* const from = run.values + run.right;
        Way way = Way::mixed;
        const std::int32_t* const turn = OneWay::stretchEnd(from - run.count, from, way);
        if (turn != from) {
            waitAfterTurn(run, turn);
            return false;
        }
        run.oneWayWait = 0;
        return slideOneWay(run, from, way, step);
    }

    // After a block that turned back at `turn`: the next one-way try waits.
    [[gnu::always_inline]] static void waitAfterTurn(Run& run, const std::int32_t* turn) {
        run.oneWayWait =
            run.oneWayWait < kOneWayLongestWait ? 2 * run.oneWayWait + 1 : kOneWayLongestWait;
        const std::int64_t passed = (turn - run.values) + std::int64_t{run.count};
        const std::int64_t waited = run.right + std::int64_t{run.oneWayWait} * run.count;
        const std::int64_t later = passed > waited ? passed : waited;
        run.oneWayFrom = later < run.length ? static_cast<std::int32_t>(later) : run.length;
    }

    // The one-way cycles from `from`, the block before it running `way`'s way.
    [[gnu::always_inline]] static bool slideOneWay(Run& run, const std::int32_t* from, Way way,
                                                   std::int32_t& step) {
        const std::int32_t count = run.count;
        const std::int32_t* const to =
            from + (run.length - run.right) / count * std::ptrdiff_t{count};
        bool turned = false;
        const std::ptrdiff_t at =
            way == Way::rising
                ? OneWay::template slides<true>(from, to, count - 1, run.tolerance, turned)
                : OneWay::template slides<false>(from, to, count - 1, run.tolerance, turned);
        // The cycle where they stopped, from its block's extrema on.
        const std::int32_t cycles = static_cast<std::int32_t>(at / count);
        if (cycles > 0) {
            run.right += cycles * count;
            takeFront<true>(run, run.values + run.right - count);
        }
        if (from + at == to) {
            return true;
        }
        if (turned) {
            run.oneWayFrom = static_cast<std::int32_t>((from + at) - run.values) + count;
        }
        step = static_cast<std::int32_t>(at) - cycles * count;
        return false;
    }

    // The cycle over the block at values[right]; steps before `step` slid one way, so their
    // values' extrema are the ends.
    [[gnu::always_inline]] static Cycle startCycle(const Run& run, std::int32_t step) {
        const std::int32_t* const next = run.values + run.right;
        Carry rising{Lanes::broadcast(next[0]), Lanes::broadcast(next[0])};
        if constexpr (kWidth == 1) {
            if (step > 0) {
                rising = {Lanes::max(next[0], next[step - 1]), Lanes::min(next[0], next[step - 1])};
            }
        }
        return {next, step, rising};
    }

    // The first step of the cycle within the tolerance, or -1: the shortcuts, then a vector
    // of steps at a time.
    template <bool measureAll, bool shortcuts>
    [[gnu::always_inline]] static std::int32_t cycleSteps(const Run& run, Cycle& cycle,
                                                          Vec* least) {
        std::int32_t steps = -1;
        if constexpr (kWidth == 1 && shortcuts) {
            slideGroupsOfFour(run, cycle);
        }
        if constexpr (kWidth > 1 && shortcuts) {
            steps = slideFourVectors(run, cycle);
        }
        // In locals: a loop whose condition reads memory loses its unroll annotation.
        const std::int32_t lastFirst = run.lastFirst;
        std::int32_t step = cycle.step;
#pragma GCC unroll 4
        for (; step < lastFirst && steps < 0; step += kWidth) {
            steps = stepsFrom<measureAll>(run, cycle, step, false, least);
        }
        if (steps < 0) {
            steps = stepsFrom<measureAll>(run, cycle, lastFirst, true, least);
        }
        return steps;
    }

    // The steps of the vector from `first` on: the first within the tolerance, or -1. On the
    // last of them front is empty.
    template <bool measureAll>
    [[gnu::always_inline]] static std::int32_t stepsFrom(const Run& run, Cycle& cycle,
                                                         std::int32_t first, bool last,
                                                         Vec* least) {
        const int lanes = Stack::lanesLeft(run.count - first);
        const Levels levels =
            Stack::pushLevels(Stack::loadValues(cycle.next + first, lanes), cycle.rising, lanes);
        Vec largest = Lanes::load(run.frontMax + first);
        Vec smallest = Lanes::load(run.frontMin + first);
        if (last) {
            const int kept = static_cast<int>(run.count - 1 - first);
            largest = Lanes::selectFirst(largest, Lanes::broadcast(kEmptyMax), kept);
            smallest = Lanes::selectFirst(smallest, Lanes::broadcast(kEmptyMin), kept);
        }
        const Vec windowRange = Stack::range(Lanes::max(largest, levels.largest),
                                             Lanes::min(smallest, levels.smallest));
        if constexpr (measureAll) {
            *least = Lanes::min(*least, Lanes::selectFirst(windowRange, Stack::noRange(), lanes));
            return -1;
        }
        const std::uint32_t bits = ~Lanes::greater(windowRange, run.limit) & firstLaneBits(lanes);
        return bits != 0 ? first + Stack::firstSetLane(bits) : -1;
    }

    // At width 1, four steps share a test where the window they all contain (front from the
    // last one's pop on, back up to the first one's push) is over the tolerance: then all four
    // are, and slide. Outside the band a wider window's range can wrap below a narrower
    // one's. None of the four is the last step, whose front is empty.
    [[gnu::always_inline]] static void slideGroupsOfFour(const Run& run, Cycle& cycle) {
        // Pointers and a bound, the fewest registers the loop can keep (8 percent fewer
        // instructions than the indices' form, once the loop had this function's state).
        const std::int32_t* value = cycle.next + cycle.step;
        const std::int32_t* const lastGroup = cycle.next + run.lastGroup;
        const std::int32_t* atMax = run.frontMax + cycle.step + 3;
        const std::int32_t* atMin = run.frontMin + cycle.step + 3;
        const Vec limit = run.limit;
        Carry rising = cycle.rising;
        while (value <= lastGroup) {
            const std::int32_t firstMax = Lanes::max(rising.largest, value[0]);
            const std::int32_t firstMin = Lanes::min(rising.smallest, value[0]);
            if (Lanes::greater(
                    Stack::range(Lanes::max(*atMax, firstMax), Lanes::min(*atMin, firstMin)),
                    limit) == 0) {
                break;  // a step within the tolerance is near: the rest of the cycle one by one
            }
            const std::int32_t restMax = Lanes::max(Lanes::max(value[1], value[2]), value[3]);
            const std::int32_t restMin = Lanes::min(Lanes::min(value[1], value[2]), value[3]);
            rising = {Lanes::max(firstMax, restMax), Lanes::min(firstMin, restMin)};
            value += 4;
            atMax += 4;
            atMin += 4;
        }
        cycle.rising = rising;
        cycle.step = static_cast<std::int32_t>(value - cycle.next);
    }

    // Four vectors of steps share a test where the window they all contain (front from the
    // last one's pop on, back up to the first one's push) is over the tolerance: then all of
    // them slide, as on noisy data they mostly do, and back's extrema take the four vectors at
    // once; else they are tested one by one, and the next four together again. None of them
    // is the last step. Returns the first step within the tolerance, or -1.
    [[gnu::always_inline]] static std::int32_t slideFourVectors(const Run& run, Cycle& cycle) {
        constexpr std::int32_t kShared = 4 * kWidth;
        const std::int32_t* const next = cycle.next;
        const std::int32_t lastFirst = run.lastFirst;
        std::int32_t step = cycle.step;
        std::int32_t steps = -1;
        while (step + kShared <= lastFirst && steps < 0) {
            const Vec firstValue = Lanes::broadcast(next[step]);
            const Vec containedRange =
                Stack::range(Lanes::max(Lanes::broadcast(run.frontMax[step + kShared - 1]),
                                        Lanes::max(cycle.rising.largest, firstValue)),
                             Lanes::min(Lanes::broadcast(run.frontMin[step + kShared - 1]),
                                        Lanes::min(cycle.rising.smallest, firstValue)));
            if ((Lanes::greater(containedRange, run.limit) & 1U) == 0) {
                for (const std::int32_t last = step + kShared; step < last && steps < 0;
                     step += kWidth) {
                    steps = stepsFrom<false>(run, cycle, step, false, nullptr);
                }
                continue;
            }
            enterVectors<Lanes, kShared / kWidth>(next + step, cycle.rising.largest,
                                                  cycle.rising.smallest);
            step += kShared;
        }
        cycle.step = step;
        return steps;
    }

    // The run ends before step `steps` of the cycle over `next`, which is within the
    // tolerance: front's levels written, and back holding the steps' pushes onto it, empty at
    // the last move.
    [[gnu::always_inline]] static void endInCycle(Run& run, const std::int32_t* next,
                                                  std::int32_t steps, Carry& carry) {
        storeFrontLevels(run, steps);
        Carry pushed{Lanes::broadcast(next[0]), Lanes::broadcast(next[0])};
        for (std::int32_t first = 0; first < steps; first += kWidth) {
            const int lanes = Stack::lanesLeft(steps - first);
            Stack::storeLevels(
                run.queue.back, first,
                Stack::pushLevels(Stack::loadValues(next + first, lanes), pushed, lanes), lanes);
        }
        run.queue.back.top = steps;
        carry = pushed;
        run.right += steps;
    }
};

}  // namespace stable_stretch::bulk
