#pragma once
// Long-window vector: one vector of long-window steps entered and decided at once, all slides
// or all grows by one compare, mixed ones by the masks of their range tests; O(width) a vector.

#include <cstdint>

#include "window/hand_over.hpp"
#include "window/long_front.hpp"
#include "window/long_window_masks.hpp"
#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct LongWindowVector {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    static constexpr int kHalf = kWidth / 2;
    using Seen = SeenValues<Lanes>;
    using Front = LongFront<Lanes>;
    using Masks = LongWindowMasks<Lanes>;
    using BandSteps = typename Masks::BandSteps;

    static constexpr int kGuessBand = 4;  // counts around one vector's
    static constexpr int kGuessWait = 8;
    static constexpr int kDenseGrows =
        kWidth >= 16 ? 2 : 1;  // a vector's grows that lead to the turns

    // What the last vectors tell about the next.
    struct Hints {
        bool fewGrows = true;        // fewer than half of the last mixed vector's steps grew
        std::int32_t lastGrown = 0;  // how many steps of the last mixed vector grew
        bool mixedBefore = false;    // the last vector was mixed, its count found near lastGrown
        int guessWait = 0;           // mixed vectors until the guess is tried again
        int growStreak = 0;          // vectors in a row whose every step grew
        bool slideStreak = false;    // the last vector's every step slid
        int slideWait = 0;           // vectors until a block of slides is tried again
    };

    // Where the run stands between vectors. Front is kept apart: its fill takes it by
    // reference, and the rest should stay in registers.
    struct Run {
        const std::int32_t* values;
        std::int32_t end;
        std::int32_t stopLength;
        Vec limit;  // the tolerance in every lane
        std::int32_t right;
        std::int32_t left;
        std::int32_t bestLength;
        std::int32_t bestEnd;
        std::int32_t steadyUntil;  // where a steady window goes back to the cycles
        Vec backMax;               // extrema of positions front.end to right - 1
        Vec backMin;
        Seen seen;  // a copy: the tables' stores might alias the caller's
        Hints hints;

        [[nodiscard]] bool goesOn() const {
            return right < end && bestLength < stopLength && right < steadyUntil;
        }
    };

    // The next vector of steps, each a grow or a slide. True when one of them reached the
    // length asked for, which ends the run.
    [[gnu::always_inline]] static bool step(Run& run, const Front& front) {
        const Steps steps = enterVector(run, front);
        const Grown grown = decide(run, front, steps);
        if (grown.count >= run.stopLength - run.bestLength) {
            reachStop(run, front, steps, grown);
            return true;
        }
        if (grown.count != 0) {
            run.bestLength += grown.count;
            run.bestEnd = run.right + grown.last + 1;
            run.steadyUntil = steadyEnd(run.right + steps.lanes, run.bestLength, run.end);
        }
        run.hints.growStreak = grown.count == kWidth ? run.hints.growStreak + 1 : 0;
        run.hints.slideStreak = grown.count == 0;
        run.left += steps.lanes - grown.count;
        run.right += steps.lanes;
        return false;
    }

private:
    // One vector of steps: how many, back's running extrema at each, front's extrema at each
    // candidate left end.
    struct Steps {
        int lanes;
        std::uint32_t all;     // their bits
        std::int32_t inFront;  // left ends front holds
        Vec stepMax;
        Vec stepMin;
        Vec frontMax;
        Vec frontMin;
    };

    // Which steps of a vector grow: their mask where it was found (masked), and how many
    // and the last of them.
    struct Grown {
        std::uint32_t grows;
        std::int32_t count;
        int last;
        bool masked;

        static Grown fromMask(std::uint32_t grows) {
            return {grows, static_cast<std::int32_t>(__builtin_popcount(grows)),
                    grows != 0 ? 31 - __builtin_clz(grows) : -1, true};
        }
    };

    // The vector's values enter back: no step of it pops past front's end.
    [[gnu::always_inline]] static Steps enterVector(Run& run, const Front& front) {
        Steps steps{};
        steps.inFront = front.end - run.left;
        const std::int32_t toEnd = run.end - run.right;
        const std::int32_t remaining = toEnd < steps.inFront ? toEnd : steps.inFront;
        steps.lanes = remaining < kWidth ? static_cast<int>(remaining) : kWidth;
        steps.all = firstLaneBits(steps.lanes);
        const Vec newest = steps.lanes == kWidth
                               ? Lanes::load(run.values + run.right)
                               : Lanes::loadFirst(run.values + run.right, steps.lanes);
        run.seen.lowest = Lanes::min(run.seen.lowest, newest);  // lanes past the end hold 0
        run.seen.highest = Lanes::max(run.seen.highest, newest);
        Vec newestMax;
        Vec newestMin;
        Masks::prefixExtrema(newest, steps.lanes, newestMax, newestMin);
        steps.stepMax = Lanes::max(newestMax, run.backMax);
        steps.stepMin = Lanes::min(newestMin, run.backMin);
        run.backMax = Lanes::broadcastLane(steps.stepMax, steps.lanes - 1);
        run.backMin = Lanes::broadcastLane(steps.stepMin, steps.lanes - 1);
        Masks::loadFront(front, run.left, steps.inFront, steps.frontMax, steps.frontMin);
        return steps;
    }

    // Which steps grow: all slides (step j tests the window from left + j) and all grows
    // (each tests the window from left) first, one compare each.
    [[gnu::always_inline]] static Grown decide(Run& run, const Front& front, const Steps& steps) {
        const std::uint32_t slides = Lanes::greater(Masks::range(steps.frontMax, steps.frontMin,
                                                                 steps.stepMax, steps.stepMin),
                                                    run.limit) &
                                     steps.all;
        if (slides == steps.all) {
            return Grown::fromMask(0);
        }
        if ((Lanes::greater(
                 Masks::range(Lanes::broadcastFirst(steps.frontMax),
                              Lanes::broadcastFirst(steps.frontMin), steps.stepMax, steps.stepMin),
                 run.limit) &
             steps.all) == 0) {
            return Grown::fromMask(steps.all);
        }
        if (steps.inFront >= kWidth) {
            return decideMixed(run, front, steps);
        }
        return Grown::fromMask(
            Masks::mixedGrows(Masks::searchOver(steps.frontMax, steps.frontMin, steps.stepMax,
                                                steps.stepMin, run.limit)) &
            steps.all);
    }

    // A vector whose steps mix, front holding a vector of left ends or more. Fewer than half
    // the steps slide (or grow) in most vectors: e(j) is then needed only over half the
    // candidates, the first ones (or those just before j). Which half was right for the last
    // mixed vector guesses this one's.
    [[gnu::always_inline]] static Grown decideMixed(Run& run, const Front& front,
                                                    const Steps& steps) {
        const std::int32_t* const maxima = front.maxima + (run.left - front.first);
        const std::int32_t* const minima = front.minima + (run.left - front.first);
        Grown grown{};
        if (steps.lanes == kWidth) {
            const BandSteps band = wholeVector(run, front, steps, maxima, minima);
            grown = {0, band.grown, band.lastGrow, false};
            run.hints.lastGrown = band.grown;
        } else {
            grown = Grown::fromMask(Masks::candidateGrows(
                maxima, minima, steps.stepMax, steps.stepMin, run.limit, steps.lanes, false));
        }
        run.hints.fewGrows = grown.count < kHalf;
        return grown;
    }

    // How many steps of a whole mixed vector grow, and the last: the guess around the last
    // count, then the band of half the candidates where few grew before, then the first half
    // of the candidates, then all of them, until one is exact.
    [[gnu::always_inline]] static BandSteps wholeVector(Run& run, const Front& front,
                                                        const Steps& steps,
                                                        const std::int32_t* maxima,
                                                        const std::int32_t* minima) {
        BandSteps band{0, -1};
        bool exact = guessAround(run, front, steps, maxima, minima, band);
        if (!exact && run.hints.fewGrows && run.left - front.first >= kHalf - 1) {
            band = Masks::bandSteps(maxima, minima, steps.stepMax, steps.stepMin, run.limit);
            exact = band.grown < kHalf;
        }
        if (!exact) {
            band = Masks::template candidateSteps<kHalf>(maxima, minima, steps.stepMax,
                                                         steps.stepMin, run.limit);
            exact = kWidth - band.grown < kHalf;
        }
        if (!exact) {
            band = Masks::template candidateSteps<kWidth>(maxima, minima, steps.stepMax,
                                                          steps.stepMin, run.limit);
        }
        return band;
    }

    // The count around the last mixed vector's, from one below it. On noisy data the guess
    // mostly misses: after a miss, only every few mixed vectors try it again. True where it
    // found the count.
    [[gnu::always_inline]] static bool guessAround(Run& run, const Front& front, const Steps& steps,
                                                   const std::int32_t* maxima,
                                                   const std::int32_t* minima, BandSteps& band) {
        Hints& hints = run.hints;
        std::int32_t lowCount = hints.lastGrown > 1 ? hints.lastGrown - 1 : 1;
        lowCount = lowCount + kGuessBand <= kWidth ? lowCount : kWidth - kGuessBand;
        hints.guessWait = hints.guessWait > 0 ? hints.guessWait - 1 : 0;
        if (hints.lastGrown <= 0 || hints.guessWait != 0 ||
            run.left - front.first < lowCount + kGuessBand - 1) {
            return false;
        }
        const Vec stepMax = steps.stepMax;
        const Vec stepMin = steps.stepMin;
        const bool exact = 0 == Masks::template bandAround<kGuessBand, 1>(
                                    maxima, minima, &stepMax, &stepMin, run.limit, lowCount, band);
        hints.guessWait = exact ? 0 : kGuessWait;
        // Where few steps grow, the loop's chain from one turn's count to the next turn's
        // loads costs more than this path's steady vectors.
        hints.mixedBefore = exact && band.grown >= kDenseGrows;
        return exact;
    }

    // A vector in which the best window reaches the length asked for: the step of the grow
    // that reaches it ends the sweep.
    [[gnu::always_inline]] static void reachStop(Run& run, const Front& front, const Steps& steps,
                                                 const Grown& grown) {
        std::uint32_t grows = grown.grows;
        if (!grown.masked) {  // the masks told how many grow, not which
            const std::int32_t* const maxima = front.maxima + (run.left - front.first);
            const std::int32_t* const minima = front.minima + (run.left - front.first);
            grows = Masks::candidateGrows(maxima, minima, steps.stepMax, steps.stepMin, run.limit,
                                          steps.lanes, true);
        }
        for (std::int32_t more = run.stopLength - run.bestLength; more > 1; --more) {
            grows &= grows - 1;
        }
        run.bestEnd = run.right + __builtin_ctz(grows) + 1;
        run.bestLength = run.stopLength;
    }
};

}  // namespace stable_stretch::bulk
