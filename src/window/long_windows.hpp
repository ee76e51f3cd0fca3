#pragma once
// Long windows: front's extrema kept in sequence order, each vector of steps decided at once
// from the masks of its range tests; O(1) amortised a value, grows or slides.

#include <cstddef>
#include <cstdint>

#include "window/hand_over.hpp"
#include "window/long_front.hpp"
#include "window/long_window_masks.hpp"
#include "window/long_window_turns.hpp"
#include "window/long_window_vector.hpp"
#include "window/long_windows_plain.hpp"
#include "window/min_max_stack.hpp"
#include "window/one_way_steps.hpp"
#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct LongWindows {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    static constexpr int kGrowBlock = 4 * kWidth;  // values a block test takes at once
    using Seen = SeenValues<Lanes>;
    using Way = typename OneWaySteps<Lanes>::Way;
    using Front = LongFront<Lanes>;
    using Masks = LongWindowMasks<Lanes>;
    using Vector = LongWindowVector<Lanes>;
    using Turns = LongWindowTurns<Lanes>;
    using MixedState = typename Turns::MixedState;
    using Plain = PlainLongWindows<Lanes>;
    static constexpr int kSlideWait = 64;  // vectors a block test of slides waits after a miss

    // Steps from state.right to `end`, or until the best length reaches `stopLength`, or
    // until twice the window's length of steps in a row have slid, with the best window at
    // least kWidth long.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                    std::int32_t stopLength, SweepState& state, Seen& seen, MinMaxStack& tables) {
        const Front front = Front::emptyAt(tables, state.right - state.bestLength);
        if constexpr (kWidth == 1) {
            Plain::run(values, end, tolerance, stopLength, state, seen, front);
        } else {
            runVectors(values, end, tolerance, stopLength, state, seen, front);
        }
    }

private:
    using Hints = typename Vector::Hints;
    using Run = typename Vector::Run;

    // run with vectors of steps.
    [[gnu::always_inline]] static void runVectors(const std::int32_t* values, std::int32_t end,
                                                  std::int32_t tolerance, std::int32_t stopLength,
                                                  SweepState& state, Seen& seen, Front front) {
        Run run{values,
                end,
                stopLength,
                Lanes::broadcast(tolerance),
                state.right,
                front.first,
                state.bestLength,
                state.bestEnd,
                steadyEnd(state.right, state.bestLength, end),  // if nothing grows before
                Lanes::broadcast(static_cast<std::int32_t>(0x80000000U)),
                Lanes::broadcast(0x7FFFFFFF),
                seen,
                {}};
        while (run.goesOn() && moveOn(run, front)) {
        }
        seen = run.seen;
        state = {run.right < end ? run.right : end, run.bestLength, run.bestEnd};
    }

    // The loop's pass: front filled where empty, then the first of the turns, the block
    // tests and the one-way slides that applies, else a vector of steps. False when the run
    // ends there.
    [[gnu::always_inline]] static bool moveOn(Run& run, Front& front) {
        if (front.end == run.left) {  // front is empty: all of the window moves onto it
            takeWindow(run, front);
        }
        if (run.hints.mixedBefore && !mixedTurns(run, front)) {
            return false;
        }
        if (growBlock(run, front)) {
            // Front and the left end stay: only the block tests until one misses.
            while (run.goesOn() && growBlock(run, front)) {
            }
            return true;
        }
        if (slideBlock(run, front)) {
            // Until one misses or front runs out.
            while (run.goesOn() && front.end != run.left && slideBlock(run, front)) {
            }
            return true;
        }
        if (run.hints.slideStreak && front.way != Way::mixed && !oneWayVectors(run, front)) {
            return false;
        }
        return !Vector::step(run, front);  // false where the length asked for is reached
    }

    // All of the window moves onto the empty front; back starts empty.
    [[gnu::always_inline]] static void takeWindow(Run& run, Front& front) {
        Front::fill(run.values, front, run.left, run.right, run.end, run.seen);
        run.backMax = Lanes::broadcast(static_cast<std::int32_t>(0x80000000U));
        run.backMin = Lanes::broadcast(0x7FFFFFFF);
    }

    // A trend's mixed vectors, in a loop of their own, through a copy of the state: the call
    // should not keep the loop's state in memory. False when the run ends there.
    [[gnu::always_inline]] static bool mixedTurns(Run& run, const Front& front) {
        MixedState mixed{run.right,           run.left,        run.bestLength, run.bestEnd,
                         run.hints.lastGrown, run.backMax,     run.backMin,    run.steadyUntil,
                         run.seen.lowest,     run.seen.highest};
        Turns::mixedRun(run.values, run.end, run.stopLength, front, run.limit, mixed);
        run.seen = {mixed.lowest, mixed.highest};
        run.steadyUntil = mixed.steadyUntil;
        run.right = mixed.right;
        run.left = mixed.left;
        run.bestLength = mixed.bestLength;
        run.bestEnd = mixed.bestEnd;
        run.hints.lastGrown = mixed.lastGrown;
        run.backMax = mixed.backMax;
        run.backMin = mixed.backMin;
        run.hints.mixedBefore = false;
        return run.goesOn();
    }

    // In a run of grows, a block of vectors whose whole window is within the tolerance grows
    // at every step (each step's window lies inside it): one test for all. True where it did.
    [[gnu::always_inline]] static bool growBlock(Run& run, const Front& front) {
        if (run.hints.growStreak < 2 || run.end - run.right < kGrowBlock ||
            run.stopLength - run.bestLength <= kGrowBlock) {
            return false;
        }
        Vec wholeMax = run.backMax;
        Vec wholeMin = run.backMin;
        enterVectors<Lanes, kGrowBlock / kWidth>(run.values + run.right, wholeMax, wholeMin);
        const std::int32_t at = run.left - front.first;
        if ((Lanes::greater(Masks::range(Lanes::broadcast(front.maxima[at]),
                                         Lanes::broadcast(front.minima[at]), wholeMax, wholeMin),
                            run.limit) &
             1U) != 0) {
            run.hints.growStreak = 0;
            return false;
        }
        run.seen.lowest = Lanes::min(run.seen.lowest, wholeMin);
        run.seen.highest = Lanes::max(run.seen.highest, wholeMax);
        run.backMax = wholeMax;
        run.backMin = wholeMin;
        run.bestLength += kGrowBlock;
        run.right += kGrowBlock;
        run.bestEnd = run.right;
        run.steadyUntil = steadyEnd(run.right, run.bestLength, run.end);
        return true;
    }

    // In a run of slides, a block of vectors whose steps all slide where the window they all
    // contain (from the last one's left end to the first one's newest value) is over the
    // tolerance: one test for all, as on noisy data it mostly is. On a trend the windows
    // slide by too little for that, and after a miss the test waits a few vectors. True
    // where they slid.
    [[gnu::always_inline]] static bool slideBlock(Run& run, const Front& front) {
        Hints& hints = run.hints;
        hints.slideWait = hints.slideWait > 0 ? hints.slideWait - 1 : 0;
        if (!hints.slideStreak || hints.slideWait != 0 || run.end - run.right < kGrowBlock ||
            front.end - run.left < kGrowBlock) {
            return false;
        }
        const Vec firstValue = Lanes::broadcast(run.values[run.right]);
        const std::int32_t at = run.left + kGrowBlock - 1 - front.first;
        if ((Lanes::greater(Masks::range(Lanes::broadcast(front.maxima[at]),
                                         Lanes::broadcast(front.minima[at]),
                                         Lanes::max(run.backMax, firstValue),
                                         Lanes::min(run.backMin, firstValue)),
                            run.limit) &
             1U) == 0) {
            hints.slideStreak = false;
            hints.slideWait = kSlideWait;
            return false;
        }
        enterVectors<Lanes, kGrowBlock / kWidth>(run.values + run.right, run.backMax, run.backMin);
        run.seen.lowest = Lanes::min(run.seen.lowest, run.backMin);
        run.seen.highest = Lanes::max(run.seen.highest, run.backMax);
        run.left += kGrowBlock;
        run.right += kGrowBlock;
        // Slides this cheap cost less than the hand-over to the cycles: they do not count
        // towards it.
        run.steadyUntil += kGrowBlock;
        return true;
    }

    // Where the block test missed, on a trend, vectors whose steps all slide, each step's
    // window's range bounded below by the difference of its ends. False when the run ends
    // there.
    [[gnu::always_inline]] static bool oneWayVectors(Run& run, const Front& front) {
        const std::int32_t slid = oneWaySlides(run.values, run.end, front, run.limit, run.backMax,
                                               run.backMin, run.left, run.right);
        if (slid == 0) {
            return true;
        }
        // Back's extrema hold the values entered.
        run.seen.lowest = Lanes::min(run.seen.lowest, run.backMin);
        run.seen.highest = Lanes::max(run.seen.highest, run.backMax);
        run.steadyUntil += slid;  // as cheap as blocks of slides, see above
        return run.right < run.end && run.right < run.steadyUntil;
    }

    // Whole vectors of slides on a trend (front.way rising or falling): step j's window
    // ranges over at least values[right + j] less values[left + j] (falling, the other way
    // round), which on a trend is its range, so where that is over the tolerance for every
    // step of a vector, all of them slide: two loads, a subtraction and a compare a vector.
    // Stops before a vector where it is not; returns the steps slid, with back's extrema,
    // left and right moved on.
    [[gnu::always_inline]] static std::int32_t oneWaySlides(const std::int32_t* values,
                                                            std::int32_t end, const Front& front,
                                                            Vec limit, Vec& backMax, Vec& backMin,
                                                            std::int32_t& left,
                                                            std::int32_t& right) {
        const bool rising = front.way == Way::rising;
        const std::int32_t from = right;
        std::int32_t at = right;
        std::int32_t oldest = left;
        Vec enteredMax = backMax;
        Vec enteredMin = backMin;
        // Front's last step can pop no further than front's end, as in the steps below.
        while (end - at >= kWidth && front.end - oldest >= kWidth) {
            const Vec newest = Lanes::load(values + at);
            const Vec first = Lanes::load(values + oldest);
            const Vec spread =
                rising ? Lanes::wrappingSub(newest, first) : Lanes::wrappingSub(first, newest);
            if (Lanes::greater(spread, limit) != firstLaneBits(kWidth)) {
                break;
            }
            enteredMax = Lanes::max(enteredMax, newest);
            enteredMin = Lanes::min(enteredMin, newest);
            at += kWidth;
            oldest += kWidth;
        }
        if (at > from) {
            backMax = largestLane<Lanes>(enteredMax);
            backMin = smallestLane<Lanes>(enteredMin);
        }
        left = oldest;
        right = at;
        return at - from;
    }
};

}  // namespace stable_stretch::bulk
