#pragma once
// Long windows: front's extrema kept in sequence order, each vector of steps decided at once
// from the masks of its range tests; O(1) amortised a value, grows or slides.

#include <cstddef>
#include <cstdint>

#include "window/hand_over.hpp"
#include "window/long_front.hpp"
#include "window/long_window_masks.hpp"
#include "window/long_window_turns.hpp"
#include "window/long_windows_plain.hpp"
#include "window/min_max_stack.hpp"
#include "window/one_way_steps.hpp"
#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct LongWindows {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    static constexpr int kHalf = kWidth / 2;
    static constexpr int kGrowBlock = 4 * kWidth;  // values a run of grows tests at once
    using Seen = SeenValues<Lanes>;
    using Way = typename OneWaySteps<Lanes>::Way;
    using Front = LongFront<Lanes>;
    using Masks = LongWindowMasks<Lanes>;
    using BandSteps = typename Masks::BandSteps;
    using Turns = LongWindowTurns<Lanes>;
    using MixedState = typename Turns::MixedState;
    using Plain = PlainLongWindows<Lanes>;
    static constexpr int kGuessBand = 4;  // counts around one vector's
    static constexpr int kGuessWait = 8;
    static constexpr int kSlideWait = 64;
    static constexpr int kDenseGrows =
        kWidth >= 16 ? 2 : 1;  // a vector's grows that lead to mixedRun

    // Steps from state.right to `end`, or until the best length reaches `stopLength`, or
    // until twice the window's length of steps in a row have slid, with the best window at
    // least kWidth long.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                    std::int32_t stopLength, SweepState& state, Seen& seen, MinMaxStack& tables) {
        if constexpr (kWidth == 1) {
            const std::int32_t left = state.right - state.bestLength;
            Plain::run(values, end, tolerance, stopLength, state, seen,
                       Front::emptyAt(tables, left));
            return;
        }
        const Vec limit = Lanes::broadcast(tolerance);
        const Vec lowest = Lanes::broadcast(static_cast<std::int32_t>(0x80000000U));
        const Vec highest = Lanes::broadcast(0x7FFFFFFF);
        std::int32_t right = state.right;
        std::int32_t bestLength = state.bestLength;
        std::int32_t bestEnd = state.bestEnd;
        std::int32_t left = right - bestLength;
        Front front = Front::emptyAt(tables, left);
        Vec backMax = lowest;  // extrema of positions front.end to right - 1
        Vec backMin = highest;
        bool fewGrows = true;
        std::int32_t lastGrown = 0;  // how many steps of the last mixed vector grew
        bool mixedBefore = false;    // the last vector was mixed, its count found near lastGrown
        int guessWait = 0;           // mixed vectors until the guess is tried again
        int growStreak = 0;          // vectors in a row whose every step grew
        bool slideStreak = false;    // the last vector's every step slid
        int slideWait = 0;           // vectors until a block of slides is tried again
        Seen seenHere = seen;        // in registers: the tables' stores might alias `seen`
        std::int32_t steadyUntil = steadyEnd(right, bestLength, end);  // if nothing grows before
        while (right < end && bestLength < stopLength && right < steadyUntil) {
            if (front.end == left) {  // front is empty: all of the window moves onto it
                Front::fill(values, front, left, right, end, seenHere);
                backMax = lowest;
                backMin = highest;
            }
            if (mixedBefore) {  // a trend's mixed vectors, in a loop of their own
                // Through a copy of its own: the call should not keep the loop's state in memory.
                MixedState mixed{right,   left,    bestLength,  bestEnd,         lastGrown,
                                 backMax, backMin, steadyUntil, seenHere.lowest, seenHere.highest};
                Turns::mixedRun(values, end, stopLength, front, limit, mixed);
                seenHere = {mixed.lowest, mixed.highest};
                steadyUntil = mixed.steadyUntil;
                right = mixed.right;
                left = mixed.left;
                bestLength = mixed.bestLength;
                bestEnd = mixed.bestEnd;
                lastGrown = mixed.lastGrown;
                backMax = mixed.backMax;
                backMin = mixed.backMin;
                mixedBefore = false;
                if (!(right < end && bestLength < stopLength && right < steadyUntil)) {
                    break;
                }
            }
            // In a run of grows, a block of vectors whose whole window is within the tolerance
            // grows at every step (each step's window lies inside it): one test for all.
            if (growStreak >= 2 && end - right >= kGrowBlock &&
                stopLength - bestLength > kGrowBlock) {
                Vec wholeMax = backMax;
                Vec wholeMin = backMin;
                enterVectors<Lanes, kGrowBlock / kWidth>(values + right, wholeMax, wholeMin);
                const std::int32_t at = left - front.first;
                if ((Lanes::greater(
                         Masks::range(Lanes::broadcast(front.maxima[at]),
                                      Lanes::broadcast(front.minima[at]), wholeMax, wholeMin),
                         limit) &
                     1U) == 0) {
                    seenHere.lowest = Lanes::min(seenHere.lowest, wholeMin);
                    seenHere.highest = Lanes::max(seenHere.highest, wholeMax);
                    backMax = wholeMax;
                    backMin = wholeMin;
                    bestLength += kGrowBlock;
                    right += kGrowBlock;
                    bestEnd = right;
                    steadyUntil = steadyEnd(right, bestLength, end);
                    continue;
                }
                growStreak = 0;
            }
            // In a run of slides, a block of vectors whose steps all slide where the window
            // they all contain (from the last one's left end to the first one's newest value)
            // is over the tolerance: one test for all, as on noisy data it mostly is.
            // On a trend the windows slide by too little for that, and after a miss the test
            // waits a few vectors.
            slideWait = slideWait > 0 ? slideWait - 1 : 0;
            if (slideStreak && slideWait == 0 && end - right >= kGrowBlock &&
                front.end - left >= kGrowBlock) {
                const Vec firstValue = Lanes::broadcast(values[right]);
                const std::int32_t at = left + kGrowBlock - 1 - front.first;
                if ((Lanes::greater(Masks::range(Lanes::broadcast(front.maxima[at]),
                                                 Lanes::broadcast(front.minima[at]),
                                                 Lanes::max(backMax, firstValue),
                                                 Lanes::min(backMin, firstValue)),
                                    limit) &
                     1U) != 0) {
                    enterVectors<Lanes, kGrowBlock / kWidth>(values + right, backMax, backMin);
                    seenHere.lowest = Lanes::min(seenHere.lowest, backMin);
                    seenHere.highest = Lanes::max(seenHere.highest, backMax);
                    left += kGrowBlock;
                    right += kGrowBlock;
                    // Slides this cheap cost less than the hand-over to the cycles: they do
                    // not count towards it.
                    steadyUntil += kGrowBlock;
                    continue;
                }
                slideStreak = false;
                slideWait = kSlideWait;
            }
            // Where that test missed, on a trend, vectors whose steps all slide, each step's
            // window's range bounded below by the difference of its ends.
            if (slideStreak && front.way != Way::mixed) {
                const std::int32_t slid =
                    oneWaySlides(values, end, front, limit, backMax, backMin, left, right);
                if (slid > 0) {
                    // Back's extrema hold the values entered.
                    seenHere.lowest = Lanes::min(seenHere.lowest, backMin);
                    seenHere.highest = Lanes::max(seenHere.highest, backMax);
                    steadyUntil += slid;  // as cheap as blocks of slides, see above
                    if (!(right < end && right < steadyUntil)) {
                        break;
                    }
                }
            }
            // No step of this vector pops past front's end.
            const std::int32_t inFront = front.end - left;
            const std::int32_t remaining = end - right < inFront ? end - right : inFront;
            const int lanes = remaining < kWidth ? static_cast<int>(remaining) : kWidth;
            const std::uint32_t all = firstLaneBits(lanes);
            const Vec newest = lanes == kWidth ? Lanes::load(values + right)
                                               : Lanes::loadFirst(values + right, lanes);
            seenHere.lowest = Lanes::min(seenHere.lowest, newest);  // lanes past the end hold 0
            seenHere.highest = Lanes::max(seenHere.highest, newest);
            Vec newestMax;
            Vec newestMin;
            Masks::prefixExtrema(newest, lanes, newestMax, newestMin);
            const Vec stepMax = Lanes::max(newestMax, backMax);
            const Vec stepMin = Lanes::min(newestMin, backMin);
            backMax = Lanes::broadcastLane(stepMax, lanes - 1);
            backMin = Lanes::broadcastLane(stepMin, lanes - 1);
            Vec frontMax;
            Vec frontMin;
            Masks::loadFront(front, left, inFront, frontMax, frontMin);
            // Every step a slide: step j tests the window from left + j.
            const std::uint32_t slides =
                Lanes::greater(Masks::range(frontMax, frontMin, stepMax, stepMin), limit) & all;
            std::uint32_t grows = 0;
            std::int32_t grown = 0;  // how many steps grow, the last of them at lastGrow
            int lastGrow = -1;
            bool masked = true;  // grows holds them; else only grown and lastGrow do
            if (slides == all) {
                grows = 0;
            } else if ((Lanes::greater(
                            Masks::range(Lanes::broadcastFirst(frontMax),
                                         Lanes::broadcastFirst(frontMin), stepMax, stepMin),
                            limit) &
                        all) == 0) {
                grows = all;  // every step a grow: each tests the window from left
            } else if (inFront >= kWidth) {
                const std::int32_t* const maxima = front.maxima + (left - front.first);
                const std::int32_t* const minima = front.minima + (left - front.first);
                // Fewer than half the steps slide (or grow) in most vectors: e(j) is then needed
                // only over half the candidates, the first ones (or those just before j).
                // Which half was right for the last mixed vector guesses this one's.
                if (lanes == kWidth) {
                    BandSteps steps{0, -1};
                    bool exact = false;
                    // Around the last mixed vector's count, from one below it.
                    std::int32_t lowCount = lastGrown > 1 ? lastGrown - 1 : 1;
                    lowCount = lowCount + kGuessBand <= kWidth ? lowCount : kWidth - kGuessBand;
                    // On noisy data the guess mostly misses: after a miss, only every few
                    // mixed vectors try it again.
                    guessWait = guessWait > 0 ? guessWait - 1 : 0;
                    if (lastGrown > 0 && guessWait == 0 &&
                        left - front.first >= lowCount + kGuessBand - 1) {
                        exact =
                            0 == Masks::template bandAround<kGuessBand, 1>(
                                     maxima, minima, &stepMax, &stepMin, limit, lowCount, steps);
                        guessWait = exact ? 0 : kGuessWait;
                        // Where few steps grow, the loop's chain from one turn's count to
                        // the next turn's loads costs more than this path's steady vectors.
                        mixedBefore = exact && steps.grown >= kDenseGrows;
                    }
                    if (!exact && fewGrows && left - front.first >= kHalf - 1) {
                        steps = Masks::bandSteps(maxima, minima, stepMax, stepMin, limit);
                        exact = steps.grown < kHalf;
                    }
                    if (!exact) {
                        steps = Masks::template candidateSteps<kHalf>(maxima, minima, stepMax,
                                                                      stepMin, limit);
                        exact = kWidth - steps.grown < kHalf;
                    }
                    if (!exact) {
                        steps = Masks::template candidateSteps<kWidth>(maxima, minima, stepMax,
                                                                       stepMin, limit);
                    }
                    grown = steps.grown;
                    lastGrow = steps.lastGrow;
                    lastGrown = grown;
                    masked = false;
                } else {
                    grows = Masks::candidateGrows(maxima, minima, stepMax, stepMin, limit, lanes,
                                                  false);
                }
                fewGrows = (masked ? __builtin_popcount(grows) : grown) < kHalf;
            } else {
                grows = Masks::mixedGrows(
                            Masks::searchOver(frontMax, frontMin, stepMax, stepMin, limit)) &
                        all;
            }
            if (masked) {
                grown = static_cast<std::int32_t>(__builtin_popcount(grows));
                lastGrow = grows != 0 ? 31 - __builtin_clz(grows) : -1;
            }
            if (grown >= stopLength - bestLength) {
                if (!masked) {  // the masks told how many grow, not which
                    const std::int32_t* const maxima = front.maxima + (left - front.first);
                    const std::int32_t* const minima = front.minima + (left - front.first);
                    grows =
                        Masks::candidateGrows(maxima, minima, stepMax, stepMin, limit, lanes, true);
                }
                // The length asked for: the step of the grow that reaches it ends the sweep.
                for (std::int32_t more = stopLength - bestLength; more > 1; --more) {
                    grows &= grows - 1;
                }
                bestEnd = right + __builtin_ctz(grows) + 1;
                bestLength = stopLength;
                break;
            }
            if (grown != 0) {
                bestLength += grown;
                bestEnd = right + lastGrow + 1;
                steadyUntil = steadyEnd(right + lanes, bestLength, end);
            }
            growStreak = grown == kWidth ? growStreak + 1 : 0;
            slideStreak = grown == 0;
            left += lanes - grown;
            right += lanes;
        }
        seen = seenHere;
        state = {right < end ? right : end, bestLength, bestEnd};
    }

    // Whole vectors of slides on a trend (front.way rising or falling): step j's window
    // ranges over at least values[right + j] less values[left + j] (falling, the other way
    // round), which on a trend is its range, so where that is over the tolerance for every
    // step of a vector, all of them slide: two loads, a subtraction and a compare a vector.
    // Stops before a vector where it is not; returns the steps slid, with back's extrema,
    // left and right moved on.
    static std::int32_t oneWaySlides(const std::int32_t* values, std::int32_t end,
                                     const Front& front, Vec limit, Vec& backMax, Vec& backMin,
                                     std::int32_t& left, std::int32_t& right) {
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
