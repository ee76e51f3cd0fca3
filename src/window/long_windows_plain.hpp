#pragma once
// Plain long windows: the long windows at width 1, a step at a time, four steps to a test
// where the window grows or slides steadily; O(1) a step, a test and a branch each.

#include <cstddef>
#include <cstdint>

#include "window/hand_over.hpp"
#include "window/long_front.hpp"
#include "window/one_way_steps.hpp"
#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct PlainLongWindows {
    using Front = LongFront<Lanes>;
    using Seen = SeenValues<Lanes>;
    using OneWay = OneWaySteps<Lanes>;
    using Way = typename OneWay::Way;

    // The long windows at width 1, four steps to a test where the window grows or slides
    // steadily: the window the four steps share (from the left end of the last, were all
    // slides, to the right end of the first) over the tolerance makes all four slides, and the
    // window of all four grown within it makes all four grows (each step's window contains
    // the first, lies inside the second). Values outside the band can break that; the sweep
    // then discards what this found. A group that mixes hands the next kMixedSteps steps to
    // single steps, each a test and a branch.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                    std::int32_t stopLength, SweepState& state, Seen& seen, Front front) {
        Run run{values,
                end,
                tolerance,
                stopLength,
                state.right,
                state.right - state.bestLength,
                state.bestLength,
                state.bestEnd,
                steadyEnd(state.right, state.bestLength, end),  // if nothing grows before
                kNoMax,
                kNoMin,
                seen.lowest,
                seen.highest,
                Way::mixed};
        while (run.goesOn()) {
            if (front.end == run.left) {
                takeWindow(run, front);
            }
            // Front cannot run out within as many steps as it holds left ends: each slide
            // takes one step and one left end.
            std::int32_t steps = smaller(front.end - run.left, end - run.right);
            steps = smaller(run.steadyUntil - run.right, steps);
            if (run.way != Way::mixed) {
                oneWaySteps(run, front, steps);
            } else {
                mixedStretch(run, front, run.right + steps);
            }
        }
        backOfOneWay(run, front);
        seen = {Lanes::broadcast(smaller(run.backMin, run.lowest)),
                Lanes::broadcast(larger(run.backMax, run.highest))};
        state = {run.right, run.bestLength, run.bestEnd};
    }

private:
    // Back's extrema while it is empty: what a max (min) folds in as nothing.
    static constexpr std::int32_t kNoMax = static_cast<std::int32_t>(0x80000000U);
    static constexpr std::int32_t kNoMin = 0x7FFFFFFF;

    static std::int32_t larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
    static std::int32_t smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

    // Where the run stands. Front is kept apart: its fill takes it by reference.
    struct Run {
        const std::int32_t* values;
        std::int32_t end;
        std::int32_t tolerance;
        std::int32_t stopLength;
        std::int32_t right;
        std::int32_t left;
        std::int32_t bestLength;
        std::int32_t bestEnd;
        std::int32_t steadyUntil;  // where a steady window goes back to the cycles
        std::int32_t backMax;
        std::int32_t backMin;
        // The values seen: each enters back, and back's extrema join these when front takes
        // it over or the run ends.
        std::int32_t lowest;
        std::int32_t highest;
        // Where the window's values run one way (a trend), its range is the difference of
        // its newest and oldest, and front's tables stay unwritten until a value turns back.
        Way way;

        [[nodiscard]] bool goesOn() const {
            return right < end && bestLength < stopLength && right < steadyUntil;
        }
    };

    // Back's extrema, where the values run one way: its oldest and newest value.
    [[gnu::always_inline]] static void backOfOneWay(Run& run, const Front& front) {
        if (run.way != Way::mixed && run.right > front.end) {
            const std::int32_t oldest = run.values[front.end];
            const std::int32_t newest = run.values[run.right - 1];
            run.backMax = run.way == Way::rising ? newest : oldest;
            run.backMin = run.way == Way::rising ? oldest : newest;
        }
    }

    // All of the window moves onto the empty front, its values seen; where they run one way
    // they stand for front's extrema, else its tables are filled.
    [[gnu::always_inline]] static void takeWindow(Run& run, Front& front) {
        backOfOneWay(run, front);
        run.lowest = smaller(run.backMin, run.lowest);
        run.highest = larger(run.backMax, run.highest);
        run.way = OneWay::wayOf(run.values + run.left, run.values + run.right);
        if (run.way == Way::mixed) {
            Front::fillOneByOne(run.values, front, run.left, run.right);
        } else {
            front.first = run.left;
            front.end = run.right;
        }
        run.backMax = kNoMax;
        run.backMin = kNoMin;
    }

    // Up to `steps` steps over values that run one way, each window's range the difference
    // of its ends, until a value turns back; where one does, or the length asked for is
    // near, front's tables are filled as the steps over mixed values read them.
    [[gnu::always_inline]] static void oneWaySteps(Run& run, Front& front, std::int32_t steps) {
        if (steps < run.stopLength - run.bestLength) {
            const std::int32_t* const from = run.values + run.right;
            const std::int32_t* const oldest = run.values + run.left;
            const typename OneWay::Taken taken =
                run.way == Way::rising
                    ? OneWay::template steps<true>(from, from + steps, oldest, run.tolerance)
                    : OneWay::template steps<false>(from, from + steps, oldest, run.tolerance);
            run.left += taken.slid;
            if (taken.steps > taken.slid) {
                run.bestLength += taken.steps - taken.slid;
                run.bestEnd = run.right + taken.lastGrow + 1;
                run.steadyUntil = steadyEnd(run.bestEnd, run.bestLength, run.end);
            }
            run.right += taken.steps;
            if (taken.steps == steps) {
                return;
            }
        }
        backOfOneWay(run, front);
        run.way = Way::mixed;
        Front::fillOneByOne(run.values, front, run.left, front.end);
    }

    // The steps up to `last` over values that mix: groups of four while the window grows or
    // slides steadily; where a group mixes, the steps ahead likely mix too, and single steps,
    // each a test and a branch, cost least there.
    [[gnu::always_inline]] static void mixedStretch(Run& run, const Front& front,
                                                    std::int32_t last) {
        while (last - run.right >= 4) {
            steadySteps(run, front, last);
            if (last - run.right < 4) {
                break;
            }
            singleSteps(run, front,
                        last - run.right < kMixedSteps ? last : run.right + kMixedSteps);
            if (run.bestLength == run.stopLength) {
                break;
            }
        }
        singleSteps(run, front, last);
    }

    // Groups of four up to `last` while the window grows or slides steadily.
    [[gnu::always_inline]] static void steadySteps(Run& run, const Front& front,
                                                   std::int32_t last) {
        Steady steady{run.right, run.left, run.bestLength, run.backMax, run.backMin};
        steadyGroups(run.values, last, front.maxima + (run.left - front.first),
                     front.minima + (run.left - front.first), run.tolerance, run.stopLength,
                     steady);
        run.left = steady.left;
        run.backMax = steady.backMax;
        run.backMin = steady.backMin;
        if (steady.bestLength != run.bestLength) {
            run.bestLength = steady.bestLength;
            run.bestEnd = steady.lastGrow;
            run.steadyUntil = steadyEnd(run.bestEnd, run.bestLength, run.end);
        }
        run.right = steady.right;
    }

    // Single steps up to `to`, or to the grow that reaches the length asked for: as many at
    // a time as cannot reach it, else one.
    [[gnu::always_inline]] static void singleSteps(Run& run, const Front& front, std::int32_t to) {
        while (run.right < to && run.bestLength < run.stopLength) {
            const std::int32_t room = run.stopLength - run.bestLength;
            const std::int32_t count = smaller(to - run.right, room > 1 ? room - 1 : 1);
            const std::int32_t* const from = run.values + run.right;
            const MixedSteps mixed = mixedSteps(
                from, from + count, front.maxima + (run.left - front.first),
                front.minima + (run.left - front.first), run.tolerance, run.backMax, run.backMin);
            run.left += mixed.slid;
            run.backMax = mixed.backMax;
            run.backMin = mixed.backMin;
            if (count > mixed.slid) {
                run.bestLength += count - mixed.slid;
                run.bestEnd = run.right + mixed.lastGrow + 1;
                run.steadyUntil = steadyEnd(run.bestEnd, run.bestLength, run.end);
            }
            run.right += count;
        }
    }

    // Single steps after a group of four that mixed, before the next group's test.
    static constexpr std::int32_t kMixedSteps = 16;

    // Where steadyGroups left the window: right, left and the best length (lastGrow the right
    // end of its last group that grew), and back's extrema.
    struct Steady {
        std::int32_t right;
        std::int32_t left;
        std::int32_t bestLength;
        std::int32_t backMax;
        std::int32_t backMin;
        std::int32_t lastGrow = 0;
    };

    // Groups of four steps, up to `last`, while each group slides or grows as a whole: the
    // window the four share (from the left end of the last, were all slides, to the right end
    // of the first) over the tolerance makes all four slides, and the window of all four grown
    // within it makes all four grows (each step's window contains the first, lies inside the
    // second). Stops before a group that mixes, and four short of the length asked for; front
    // from frontMax[0] (frontMin[0]) holds the window's left end on. A function of its own, so
    // that its loop keeps its values in registers.
    [[gnu::noinline]] static void steadyGroups(const std::int32_t* values, std::int32_t last,
                                               const std::int32_t* frontMax,
                                               const std::int32_t* frontMin, std::int32_t tolerance,
                                               std::int32_t stopLength, Steady& steady) {
        if (last - steady.right < 4) {
            return;
        }
        // Pointers and counts down, the fewest registers the loop can keep.
        const std::int32_t* next = values + steady.right;
        const std::int32_t* const lastGroup = values + (last - 4);
        const std::int32_t* atMax = frontMax;
        const std::int32_t* atMin = frontMin;
        const std::int32_t* lastGrow = nullptr;
        const std::int32_t roomBefore = stopLength - steady.bestLength;
        std::int32_t room = roomBefore;
        std::int32_t backMax = steady.backMax;
        std::int32_t backMin = steady.backMin;
        bool growing = false;
        const auto over = [tolerance](std::int32_t a, std::int32_t b) {
            return Lanes::wrappingSub(a, b) > tolerance;
        };
        while (next <= lastGroup) {
            const std::int32_t firstMax = larger(next[0], backMax);
            const std::int32_t firstMin = smaller(next[0], backMin);
            const std::int32_t pairMax = larger(next[1], next[2]);
            const std::int32_t pairMin = smaller(next[1], next[2]);
            const std::int32_t restMax = larger(pairMax, next[3]);
            const std::int32_t restMin = smaller(pairMin, next[3]);
            const std::int32_t allMax = larger(firstMax, restMax);
            const std::int32_t allMin = smaller(firstMin, restMin);
            // The kind the last group was, tested first. The windows' extrema are written out
            // here: through larger() and smaller() g++ kept `room` on the stack, a store and a
            // load on every group's chain.
            const bool slides = !growing && over(atMax[3] > firstMax ? atMax[3] : firstMax,
                                                 atMin[3] < firstMin ? atMin[3] : firstMin);
            if (!slides && room > 4 &&
                !over(atMax[0] > allMax ? atMax[0] : allMax,
                      atMin[0] < allMin ? atMin[0] : allMin)) {
                backMax = allMax;
                backMin = allMin;
                room -= 4;
                next += 4;
                lastGrow = next;
                growing = true;
                continue;
            }
            if (slides || (growing && over(atMax[3] > firstMax ? atMax[3] : firstMax,
                                           atMin[3] < firstMin ? atMin[3] : firstMin))) {
                backMax = allMax;
                backMin = allMin;
                atMax += 4;
                atMin += 4;
                next += 4;
                growing = false;
                continue;
            }
            break;
        }
        steady.right = static_cast<std::int32_t>(next - values);
        steady.left += static_cast<std::int32_t>(atMax - frontMax);
        steady.bestLength += roomBefore - room;
        steady.backMax = backMax;
        steady.backMin = backMin;
        if (lastGrow != nullptr) {
            steady.lastGrow = static_cast<std::int32_t>(lastGrow - values);
        }
    }

    // What mixedSteps did: the slides, the last grow's offset (-1 where none), back's extrema.
    struct MixedSteps {
        std::int32_t slid;
        std::int32_t lastGrow;
        std::int32_t backMax;
        std::int32_t backMin;
    };

    // Single steps that neither reach the length asked for nor pass front's end, the window
    // from frontMax[0] (frontMin[0]) on, each a test and a branch: a grow only records where
    // it was. A function of its own, with only pointers in its loop, so that the sweep's other
    // loops keep their registers.
    [[gnu::noinline]] static MixedSteps mixedSteps(const std::int32_t* from, const std::int32_t* to,
                                                   const std::int32_t* frontMax,
                                                   const std::int32_t* frontMin,
                                                   std::int32_t tolerance, std::int32_t backMax,
                                                   std::int32_t backMin) {
        const std::int32_t* lastGrow = from - 1;
        std::ptrdiff_t at = 0;
        for (const std::int32_t* value = from; value != to; ++value) {
            backMax = larger(*value, backMax);
            backMin = smaller(*value, backMin);
            if (Lanes::wrappingSub(larger(frontMax[at], backMax), smaller(frontMin[at], backMin)) >
                tolerance) {
                ++at;
            } else {
                lastGrow = value;
            }
        }
        return {static_cast<std::int32_t>(at), static_cast<std::int32_t>(lastGrow - from), backMax,
                backMin};
    }
};

}  // namespace stable_stretch::bulk
