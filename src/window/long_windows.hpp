#pragma once
// Long windows: front's extrema kept in sequence order, each vector of steps decided at once
// from the masks of its range tests; O(1) amortised a value, grows or slides.
//
// The window is the two-stack queue's: a front block [first, end) whose extrema from each
// position to the block's end are stored, and a back from `end` on whose running extrema are
// a carry. Step j of a vector (its newest value at position right + j) tests the window from
// left + H(j), H(j) being the slides before it. Since a window's range only grows as its left
// end moves left, step j slides exactly when H(j) < e(j), e(j) counting the candidate left
// ends left + k (k below the vector's width) whose window is over the tolerance: a count of
// independent tests against front's stored extrema (a binary search near front's end). With
// H(0) = 0 and e never decreasing, H(j + 1) = min(0, min over i <= j of e(i) - i - 1) + j + 1,
// one prefix min; for a whole vector, only how many steps grow and the last of them matter,
// which the tests' masks give without it (bandSteps, candidateSteps). Vectors whose steps all
// slide, or all grow, need one compare instead, and a run of grows one test a block. On a
// trend, whose mixed vectors' counts change little from one to the next, a few tests around
// the last count decide a vector (bandAround), in a loop of their own (mixedRun).

#include <cstddef>
#include <cstdint>
#include <utility>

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
    using OneWay = OneWaySteps<Lanes>;
    using Way = typename OneWay::Way;

    // How many steps of a vector grow, and the last of them (-1 where none does).
    struct BandSteps {
        std::int32_t grown;
        int lastGrow;
    };

    // The front's extrema: entry p - first for position p, those of positions p to end - 1,
    // as far as any step's window tells (see fill); stored in the maxima and minima of a
    // stack's tables (the queue's own front, whose top stays 0), or the sequence itself.
    struct Front {
        const std::int32_t* maxima;
        const std::int32_t* minima;
        std::int32_t first;
        std::int32_t end;
        std::int32_t* tableMax;  // where they are stored
        std::int32_t* tableMin;
        Way way = Way::mixed;  // the way the values run where they stand for them

        // An empty front at `left`, to be stored in a stack's tables.
        static Front emptyAt(MinMaxStack& tables, std::int32_t left) {
            return {tables.maxima, tables.minima, left, left, tables.maxima, tables.minima};
        }
    };

    // Moves positions first to past - 1 onto the front: its extrema from each position on,
    // one backward pass of suffix max and min, a vector at a time. The values join `seen`:
    // the queue's methods may have entered them.
    // Where they run one way and the value after them goes on so (a trend), the values
    // themselves stand for those extrema and nothing is stored: every step's window takes in
    // that value, so, rising, its largest value lies in back and its smallest is its first;
    // falling, the other way round.
    static void fill(const std::int32_t* values, Front& front, std::int32_t first,
                     std::int32_t past, std::int32_t sequenceEnd, Seen& seen) {
        front.first = first;
        front.end = past;
        front.way = OneWay::wayOfVectors(values, first, past, sequenceEnd);
        if (front.way != Way::mixed) {
            front.maxima = values + first;
            front.minima = values + first;
            const std::int32_t a = values[first];
            const std::int32_t b = values[past - 1];
            seen.lowest = Lanes::min(seen.lowest, Lanes::broadcast(a < b ? a : b));
            seen.highest = Lanes::max(seen.highest, Lanes::broadcast(a < b ? b : a));
            return;
        }
        front.maxima = front.tableMax;
        front.minima = front.tableMin;
        const Vec lowest = Lanes::broadcast(static_cast<std::int32_t>(0x80000000U));
        const Vec highest = Lanes::broadcast(0x7FFFFFFF);
        Vec carryMax = lowest;
        Vec carryMin = highest;
        const std::int32_t count = past - first;
        for (std::int32_t at = (count - 1) / kWidth * kWidth; at >= 0; at -= kWidth) {
            const int lanes = count - at < kWidth ? static_cast<int>(count - at) : kWidth;
            Vec forMax = lanes == kWidth ? Lanes::load(values + first + at)
                                         : Lanes::loadFirst(values + first + at, lanes);
            Vec forMin = forMax;
            if (lanes < kWidth) {  // lanes past the block fold in nothing
                forMax = Lanes::selectFirst(forMax, lowest, lanes);
                forMin = Lanes::selectFirst(forMin, highest, lanes);
            }
            seen.lowest = Lanes::min(seen.lowest, forMin);
            seen.highest = Lanes::max(seen.highest, forMax);
            const Vec largest = Lanes::max(Lanes::suffixMax(forMax), carryMax);
            const Vec smallest = Lanes::min(Lanes::suffixMin(forMin), carryMin);
            carryMax = Lanes::broadcastFirst(largest);
            carryMin = Lanes::broadcastFirst(smallest);
            // Whole vectors: lanes past the block land on entries never read, or in the
            // tables' padding (kTablePadding).
            Lanes::store(front.tableMax + at, largest);
            Lanes::store(front.tableMin + at, smallest);
        }
    }

    // Steps from state.right to `end`, or until the best length reaches `stopLength`, or
    // until twice the window's length of steps in a row have slid, with the best window at
    // least kWidth long.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                    std::int32_t stopLength, SweepState& state, Seen& seen, MinMaxStack& tables) {
        if constexpr (kWidth == 1) {
            const std::int32_t left = state.right - state.bestLength;
            runOneByOne(values, end, tolerance, stopLength, state, seen,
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
                fill(values, front, left, right, end, seenHere);
                backMax = lowest;
                backMin = highest;
            }
            if (mixedBefore) {  // a trend's mixed vectors, in a loop of their own
                // Through a copy of its own: the call should not keep the loop's state in memory.
                MixedState mixed{right,   left,    bestLength,  bestEnd,         lastGrown,
                                 backMax, backMin, steadyUntil, seenHere.lowest, seenHere.highest};
                mixedRun(values, end, stopLength, front, limit, mixed);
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
                if ((Lanes::greater(range(Lanes::broadcast(front.maxima[at]),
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
                if ((Lanes::greater(
                         range(Lanes::broadcast(front.maxima[at]),
                               Lanes::broadcast(front.minima[at]), Lanes::max(backMax, firstValue),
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
            prefixExtrema(newest, lanes, newestMax, newestMin);
            const Vec stepMax = Lanes::max(newestMax, backMax);
            const Vec stepMin = Lanes::min(newestMin, backMin);
            backMax = Lanes::broadcastLane(stepMax, lanes - 1);
            backMin = Lanes::broadcastLane(stepMin, lanes - 1);
            Vec frontMax;
            Vec frontMin;
            loadFront(front, left, inFront, frontMax, frontMin);
            // Every step a slide: step j tests the window from left + j.
            const std::uint32_t slides =
                Lanes::greater(range(frontMax, frontMin, stepMax, stepMin), limit) & all;
            std::uint32_t grows = 0;
            std::int32_t grown = 0;  // how many steps grow, the last of them at lastGrow
            int lastGrow = -1;
            bool masked = true;  // grows holds them; else only grown and lastGrow do
            if (slides == all) {
                grows = 0;
            } else if ((Lanes::greater(range(Lanes::broadcastFirst(frontMax),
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
                        exact = 0 == bandAround<kGuessBand, 1>(maxima, minima, &stepMax, &stepMin,
                                                               limit, lowCount, steps);
                        guessWait = exact ? 0 : kGuessWait;
                        // Where few steps grow, the loop's chain from one turn's count to
                        // the next turn's loads costs more than this path's steady vectors.
                        mixedBefore = exact && steps.grown >= kDenseGrows;
                    }
                    if (!exact && fewGrows && left - front.first >= kHalf - 1) {
                        steps = bandSteps(maxima, minima, stepMax, stepMin, limit);
                        exact = steps.grown < kHalf;
                    }
                    if (!exact) {
                        steps = candidateSteps<kHalf>(maxima, minima, stepMax, stepMin, limit);
                        exact = kWidth - steps.grown < kHalf;
                    }
                    if (!exact) {
                        steps = candidateSteps<kWidth>(maxima, minima, stepMax, stepMin, limit);
                    }
                    grown = steps.grown;
                    lastGrow = steps.lastGrow;
                    lastGrown = grown;
                    masked = false;
                } else {
                    grows = candidateGrows(maxima, minima, stepMax, stepMin, limit, lanes, false);
                }
                fewGrows = (masked ? __builtin_popcount(grows) : grown) < kHalf;
            } else {
                grows = mixedGrows(searchOver(frontMax, frontMin, stepMax, stepMin, limit)) & all;
            }
            if (masked) {
                grown = static_cast<std::int32_t>(__builtin_popcount(grows));
                lastGrow = grows != 0 ? 31 - __builtin_clz(grows) : -1;
            }
            if (grown >= stopLength - bestLength) {
                if (!masked) {  // the masks told how many grow, not which
                    const std::int32_t* const maxima = front.maxima + (left - front.first);
                    const std::int32_t* const minima = front.minima + (left - front.first);
                    grows = candidateGrows(maxima, minima, stepMax, stepMin, limit, lanes, true);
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

    // What the loop of mixed vectors carries from one to the next.
    struct MixedState {
        std::int32_t right;
        std::int32_t left;
        std::int32_t bestLength;
        std::int32_t bestEnd;
        std::int32_t lastGrown;
        Vec backMax;
        Vec backMin;
        std::int32_t steadyUntil;
        Vec lowest;  // the values seen
        Vec highest;
    };

    // Turns of 32 steps (kTurn whole vectors) on a trend whose window keeps growing, each
    // turn's count of grows found near the last one's (bandAround, the band moved on a miss):
    // only what such steps need, so that a turn costs a few dozen instructions, and as many
    // steps a turn as a mask holds, so that the chain from one turn's count to the next
    // turn's loads is paid once per 32 steps. Stops before the first turn whose count is not
    // found, or that would need a check the loop leaves out (front or the sequence running
    // short, the length asked for within reach), where a steady window goes back to the
    // queue's cycles, or after kQuietTurns turns without a grow; the caller's loop takes it
    // from there.
    [[gnu::noinline]] static void mixedRun(const std::int32_t* values, std::int32_t end,
                                           std::int32_t stopLength, Front front, Vec limit,
                                           MixedState& at) {
        std::int32_t right = at.right;
        std::int32_t left = at.left;
        std::int32_t bestLength = at.bestLength;
        std::int32_t bestEnd = at.bestEnd;
        std::int32_t lastGrown = at.lastGrown;
        Vec backMax = at.backMax;
        Vec backMin = at.backMin;
        Vec lowest = at.lowest;
        Vec highest = at.highest;
        const std::int32_t* const maxima = front.maxima;
        const std::int32_t* const minima = front.minima;
        const std::int32_t first = front.first;
        const std::int32_t frontEnd = front.end;
        const Vec frontLast = Lanes::broadcast(values[frontEnd - 1]);
        constexpr std::int32_t kSteps = kTurn * kWidth;
        std::int32_t lastCount = kTurn * lastGrown;  // grows in the last turn
        std::int32_t steadyUntil = at.steadyUntil;
        int quietTurns = 0;  // turns in a row without a grow
        while (right < steadyUntil) {
            std::int32_t lowCount = lastCount > 2 ? lastCount - 2 : 0;
            lowCount = lowCount + kPairBand <= kSteps ? lowCount : kSteps - kPairBand;
            // Every step grows at most once: the steps cannot reach the length asked for.
            // Front holds a position past the steps' left ends, for a count of 0, and as many
            // before left as any band reads.
            if (end - right < kSteps || frontEnd - left <= kSteps || left - first < kSteps - 1 ||
                stopLength - bestLength <= kSteps) {
                break;
            }
            Vec newest[static_cast<std::size_t>(kTurn)];
            Vec stepMax[static_cast<std::size_t>(kTurn)];
            Vec stepMin[static_cast<std::size_t>(kTurn)];
            Vec carryMax = backMax;
            Vec carryMin = backMin;
            for (int v = 0; v < kTurn; ++v) {
                newest[v] = Lanes::load(values + right + std::ptrdiff_t{v} * kWidth);
                Vec newestMax;
                Vec newestMin;
                prefixExtrema(newest[v], kWidth, newestMax, newestMin);
                stepMax[v] = Lanes::max(newestMax, carryMax);
                stepMin[v] = Lanes::min(newestMin, carryMin);
                carryMax = Lanes::broadcastLane(stepMax[v], kWidth - 1);
                carryMin = Lanes::broadcastLane(stepMin[v], kWidth - 1);
            }
            // A count outside the band moves the band that way, a few times at most.
            BandSteps steps{0, -1};
            int outside = 1;
            // Where front's values run one way and back's, this turn's included, go on beyond
            // all of them, a window's range is its newest value less its oldest (falling, the
            // other way round): one load a test instead of two, and no extrema.
            const Way way =
                front.way == Way::rising
                    ? ((Lanes::greater(frontLast, carryMin) & 1U) == 0 ? Way::rising : Way::mixed)
                : front.way == Way::falling
                    ? ((Lanes::greater(carryMax, frontLast) & 1U) == 0 ? Way::falling : Way::mixed)
                    : Way::mixed;
            for (int tries = 0; tries < kBandTries && outside != 0; ++tries) {
                const std::int32_t* const maxAt = maxima + (left - first);
                const std::int32_t* const minAt = minima + (left - first);
                outside = way == Way::rising
                              ? bandAround<kPairBand, kTurn, Way::rising>(
                                    maxAt, minAt, stepMax, stepMin, limit, lowCount, steps)
                          : way == Way::falling
                              ? bandAround<kPairBand, kTurn, Way::falling>(
                                    maxAt, minAt, stepMax, stepMin, limit, lowCount, steps)
                              : bandAround<kPairBand, kTurn>(maxAt, minAt, stepMax, stepMin, limit,
                                                             lowCount, steps);
                lowCount += outside * kPairBand;
                lowCount = lowCount < 0 ? 0 : lowCount;
                lowCount = lowCount + kPairBand <= kSteps ? lowCount : kSteps - kPairBand;
            }
            if (outside != 0) {
                break;
            }
            for (const Vec value : newest) {
                lowest = Lanes::min(lowest, value);
                highest = Lanes::max(highest, value);
            }
            backMax = carryMax;
            backMin = carryMin;
            right += kSteps;
            if (steps.grown > 0) {
                bestLength += steps.grown;
                bestEnd = right - kSteps + steps.lastGrow + 1;
                steadyUntil = steadyEnd(right, bestLength, end);
            }
            lastCount = steps.grown;
            left += kSteps - steps.grown;
            // A window steady for a few turns: the caller's steady vectors cost less.
            quietTurns = steps.grown == 0 ? quietTurns + 1 : 0;
            if (quietTurns == kQuietTurns) {
                break;
            }
        }
        lastGrown = (lastCount + kTurn / 2) / kTurn;
        at = {right,   left,    bestLength,  bestEnd, lastGrown,
              backMax, backMin, steadyUntil, lowest,  highest};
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

    // Where a window that stopped growing at `from` goes back to the queue's cycles: after
    // 2 x its length of steady steps, unless so little of the sequence would be left that
    // the hand-over's rebuild of the queue (O(length)) costs more than the cycles save over
    // the rest; then never.
    static std::int32_t steadyEnd(std::int32_t from, std::int32_t bestLength, std::int32_t end) {
        return end - from <= kStayFactor * bestLength ? end : from + 2 * bestLength;
    }
    static constexpr std::int32_t kStayFactor = 5;

    // Lane j: the largest and the smallest of lanes 0 to j of `newest`. On a trend, where
    // the lanes run one way, one of them is the vector itself and the other its first lane,
    // which one comparison tells; else two prefix passes.
    static void prefixExtrema(Vec newest, int lanes, Vec& largest, Vec& smallest) {
        const Vec first = Lanes::broadcastFirst(newest);
        const Vec before = Lanes::shiftUpOne(newest, first);  // lane 0 compares with itself
        if (lanes == kWidth && Lanes::greater(before, newest) == 0) {
            largest = newest;
            smallest = first;
        } else if (lanes == kWidth && Lanes::greater(newest, before) == 0) {
            largest = first;
            smallest = newest;
        } else {
            largest = Lanes::prefixMax(newest);
            smallest = Lanes::prefixMin(newest);
        }
    }

    // The same at width 1, four steps to a test where the window grows or slides steadily:
    // the window the four steps share (from the left end of the last, were all slides, to
    // the right end of the first) over the tolerance makes all four slides, and the window
    // of all four grown within it makes all four grows (each step's window contains the
    // first, lies inside the second). Values outside the band can break that; the sweep then
    // discards what this found. A group that mixes hands the next kMixedSteps steps to single
    // steps, each a test and a branch.
    static void runOneByOne(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                            std::int32_t stopLength, SweepState& state, Seen& seen, Front front) {
        std::int32_t right = state.right;
        std::int32_t bestLength = state.bestLength;
        std::int32_t bestEnd = state.bestEnd;
        std::int32_t left = right - bestLength;
        std::int32_t backMax = static_cast<std::int32_t>(0x80000000U);
        std::int32_t backMin = 0x7FFFFFFF;
        // The values seen: each enters back, and back's extrema join these when front takes
        // it over or the run ends.
        std::int32_t lowest = seen.lowest;  // one lane
        std::int32_t highest = seen.highest;
        std::int32_t steadyUntil = steadyEnd(right, bestLength, end);  // if nothing grows before
        // Where the window's values run one way (a trend), its range is the difference of
        // its newest and oldest, and front's tables stay unwritten until a value turns back.
        Way way = Way::mixed;
        // Back's extrema, where the values run one way: its oldest and newest value.
        const auto backOfOneWay = [&]() {
            if (way != Way::mixed && right > front.end) {
                const std::int32_t oldest = values[front.end];
                const std::int32_t newest = values[right - 1];
                backMax = way == Way::rising ? newest : oldest;
                backMin = way == Way::rising ? oldest : newest;
            }
        };
        while (right < end && bestLength < stopLength && right < steadyUntil) {
            if (front.end == left) {
                backOfOneWay();
                lowest = backMin < lowest ? backMin : lowest;
                highest = backMax > highest ? backMax : highest;
                way = OneWay::wayOf(values + left, values + right);
                if (way == Way::mixed) {
                    fillOneByOne(values, front, left, right);
                } else {
                    front.first = left;
                    front.end = right;
                }
                backMax = static_cast<std::int32_t>(0x80000000U);
                backMin = 0x7FFFFFFF;
            }
            // Front cannot run out within as many steps as it holds left ends: each slide
            // takes one step and one left end.
            std::int32_t steps = front.end - left < end - right ? front.end - left : end - right;
            steps = steadyUntil - right < steps ? steadyUntil - right : steps;
            if (way != Way::mixed) {
                if (steps < stopLength - bestLength) {
                    const typename OneWay::Taken taken =
                        way == Way::rising
                            ? OneWay::template steps<true>(values + right, values + right + steps,
                                                           values + left, tolerance)
                            : OneWay::template steps<false>(values + right, values + right + steps,
                                                            values + left, tolerance);
                    left += taken.slid;
                    if (taken.steps > taken.slid) {
                        bestLength += taken.steps - taken.slid;
                        bestEnd = right + taken.lastGrow + 1;
                        steadyUntil = steadyEnd(bestEnd, bestLength, end);
                    }
                    right += taken.steps;
                    if (taken.steps == steps) {
                        continue;
                    }
                }
                // A value turned back, or the length asked for is near: front's tables as
                // the steps below read them.
                backOfOneWay();
                way = Way::mixed;
                fillOneByOne(values, front, left, front.end);
                continue;
            }
            const std::int32_t* const maxima = front.maxima;
            const std::int32_t* const minima = front.minima;
            const std::int32_t first = front.first;
            const std::int32_t last = right + steps;
            // Single steps up to `to`, or to the grow that reaches the length asked for: as
            // many at a time as cannot reach it, else one.
            const auto singleSteps = [&](std::int32_t to) {
                while (right < to && bestLength < stopLength) {
                    const std::int32_t room = stopLength - bestLength;
                    const std::int32_t most = room > 1 ? room - 1 : 1;
                    const std::int32_t count = to - right < most ? to - right : most;
                    const MixedSteps mixed =
                        mixedSteps(values + right, values + right + count, maxima + (left - first),
                                   minima + (left - first), tolerance, backMax, backMin);
                    left += mixed.slid;
                    backMax = mixed.backMax;
                    backMin = mixed.backMin;
                    if (count > mixed.slid) {
                        bestLength += count - mixed.slid;
                        bestEnd = right + mixed.lastGrow + 1;
                        steadyUntil = steadyEnd(bestEnd, bestLength, end);
                    }
                    right += count;
                }
            };
            while (last - right >= 4) {
                // Groups of four while the window grows or slides steadily.
                Steady steady{right, left, bestLength, backMax, backMin};
                steadyGroups(values, last, maxima + (left - first), minima + (left - first),
                             tolerance, stopLength, steady);
                left = steady.left;
                backMax = steady.backMax;
                backMin = steady.backMin;
                if (steady.bestLength != bestLength) {
                    bestLength = steady.bestLength;
                    bestEnd = steady.lastGrow;
                    steadyUntil = steadyEnd(bestEnd, bestLength, end);
                }
                right = steady.right;
                if (last - right < 4) {
                    break;
                }
                // Mixed: the steps ahead likely mix too, and single steps, each a test and a
                // branch, cost least there.
                singleSteps(last - right < kMixedSteps ? last : right + kMixedSteps);
                if (bestLength == stopLength) {
                    break;
                }
            }
            singleSteps(last);
        }
        backOfOneWay();
        lowest = backMin < lowest ? backMin : lowest;
        highest = backMax > highest ? backMax : highest;
        seen = {Lanes::broadcast(lowest), Lanes::broadcast(highest)};
        state = {right, bestLength, bestEnd};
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
            const std::int32_t firstMax = next[0] > backMax ? next[0] : backMax;
            const std::int32_t firstMin = next[0] < backMin ? next[0] : backMin;
            const std::int32_t pairMax = next[1] > next[2] ? next[1] : next[2];
            const std::int32_t pairMin = next[1] < next[2] ? next[1] : next[2];
            const std::int32_t restMax = pairMax > next[3] ? pairMax : next[3];
            const std::int32_t restMin = pairMin < next[3] ? pairMin : next[3];
            const std::int32_t allMax = firstMax > restMax ? firstMax : restMax;
            const std::int32_t allMin = firstMin < restMin ? firstMin : restMin;
            // The kind the last group was, tested first.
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
            backMax = *value > backMax ? *value : backMax;
            backMin = *value < backMin ? *value : backMin;
            if (Lanes::wrappingSub(frontMax[at] > backMax ? frontMax[at] : backMax,
                                   frontMin[at] < backMin ? frontMin[at] : backMin) > tolerance) {
                ++at;
            } else {
                lastGrow = value;
            }
        }
        return {static_cast<std::int32_t>(at), static_cast<std::int32_t>(lastGrow - from), backMax,
                backMin};
    }

    // fill at width 1: one backward pass with the two running extrema in scalars. The
    // values have all entered before, so they are in `seen` already.
    static void fillOneByOne(const std::int32_t* values, Front& front, std::int32_t first,
                             std::int32_t end) {
        std::int32_t largest = static_cast<std::int32_t>(0x80000000U);
        std::int32_t smallest = 0x7FFFFFFF;
        std::int32_t* const maxima = front.tableMax;
        std::int32_t* const minima = front.tableMin;
        front.maxima = maxima;
        front.minima = minima;
        front.way = Way::mixed;
        for (std::int32_t at = end - first - 1; at >= 0; --at) {
            const std::int32_t value = values[first + at];
            largest = value > largest ? value : largest;
            smallest = value < smallest ? value : smallest;
            maxima[at] = largest;
            minima[at] = smallest;
        }
        front.first = first;
        front.end = end;
    }

private:
    static Vec range(Vec frontMax, Vec frontMin, Vec stepMax, Vec stepMin) {
        return Lanes::wrappingSub(Lanes::max(frontMax, stepMax), Lanes::min(frontMin, stepMin));
    }
    // The window's range for candidate left end left + probe (lane by lane).
    static Vec rangeAt(Vec probe, Vec frontMax, Vec frontMin, Vec stepMax, Vec stepMin) {
        return range(Lanes::permute(probe, frontMax), Lanes::permute(probe, frontMin), stepMax,
                     stepMin);
    }

    // Front's extrema for left ends left to left + kWidth - 1; where front holds fewer, the
    // last it holds stands for the rest (a window from there is over whenever it is).
    static void loadFront(const Front& front, std::int32_t left, std::int32_t inFront,
                          Vec& frontMax, Vec& frontMin) {
        const std::int32_t* const maxima = front.maxima + (left - front.first);
        const std::int32_t* const minima = front.minima + (left - front.first);
        if (inFront >= kWidth) {
            frontMax = Lanes::load(maxima);
            frontMin = Lanes::load(minima);
            return;
        }
        const int held = static_cast<int>(inFront);
        const Vec index = Lanes::min(Lanes::laneIndex(), Lanes::broadcast(held - 1));
        frontMax = Lanes::permute(index, Lanes::loadFirst(maxima, held));
        frontMin = Lanes::permute(index, Lanes::loadFirst(minima, held));
    }

    // Part of e(j) for a front that holds kWidth left ends or more: a count of the
    // candidates over the tolerance among half of them (the first half from 0, the second
    // from kWidth / 2), each tested against every step at once, all of them independent.
    template <int kFirst>
    static Vec countOver(const std::int32_t* maxima, const std::int32_t* minima, Vec stepMax,
                         Vec stepMin, Vec limit) {
        const Vec one = Lanes::broadcast(1);
        Vec even = Lanes::broadcast(0);
        Vec odd = even;
        constexpr int kLast = kFirst + (kWidth + 1) / 2;
        for (int k = kFirst; k < kLast && k < kWidth; k += 2) {
            even = Lanes::addWhereGreater(
                even,
                range(Lanes::broadcast(maxima[k]), Lanes::broadcast(minima[k]), stepMax, stepMin),
                limit, one);
            if (k + 1 < kWidth) {
                odd =
                    Lanes::addWhereGreater(odd,
                                           range(Lanes::broadcast(maxima[k + 1]),
                                                 Lanes::broadcast(minima[k + 1]), stepMax, stepMin),
                                           limit, one);
            }
        }
        return Lanes::add(even, odd);
    }

    // e(j) by binary search over front's extrema in registers: the candidates below it are
    // over the tolerance.
    static Vec searchOver(Vec frontMax, Vec frontMin, Vec stepMax, Vec stepMin, Vec limit) {
        Vec over = Lanes::broadcast(0);
        for (int half = kWidth / 2; half >= 1; half /= 2) {
            const Vec probe = Lanes::add(over, Lanes::broadcast(half - 1));
            over =
                Lanes::addWhereGreater(over, rangeAt(probe, frontMax, frontMin, stepMax, stepMin),
                                       limit, Lanes::broadcast(half));
        }
        return Lanes::addWhereGreater(over, rangeAt(over, frontMax, frontMin, stepMax, stepMin),
                                      limit, Lanes::broadcast(1));
    }

    // The steps that grow, bit j for step j, from e(j): H(j + 1) - j - 1 by a prefix min; a
    // step grows where it falls below the step before.
    static std::uint32_t mixedGrows(Vec over) {
        const Vec stepNumber = Lanes::add(Lanes::laneIndex(), Lanes::broadcast(1));
        return grownSteps(Lanes::wrappingSub(over, stepNumber));
    }
    // The same from e(j) - j - 1.
    static std::uint32_t grownSteps(Vec excess) {
        const Vec zero = Lanes::broadcast(0);
        const Vec behind = Lanes::min(Lanes::prefixMin(excess), zero);
        return Lanes::greater(Lanes::shiftUpOne(behind, zero), behind);
    }

    // The steps that grow among `lanes`, from e(j) over the first half of the candidates, or
    // over all of them where half the steps slide (the first half then tells only that) or
    // where `whole` asks.
    static std::uint32_t candidateGrows(const std::int32_t* maxima, const std::int32_t* minima,
                                        Vec stepMax, Vec stepMin, Vec limit, int lanes,
                                        bool whole) {
        const Vec firstHalf = countOver<0>(maxima, minima, stepMax, stepMin, limit);
        const std::uint32_t grows = mixedGrows(firstHalf) & firstLaneBits(lanes);
        if (!whole && lanes - __builtin_popcount(grows) < kHalf) {
            return grows;
        }
        return mixedGrows(Lanes::add(firstHalf,
                                     countOver<kHalf>(maxima, minima, stepMax, stepMin, limit))) &
               firstLaneBits(lanes);
    }

    // How many steps of a whole vector grow, and the last of them, from the first kCount
    // candidates: over[k] has bit j where step j's window from left + k is over the
    // tolerance, every lane from its lowest, f_k, on (a window only widens with its step), and
    // f_k never decreases with k. So e(j) - j - 1 is least just before some f_k, where it is
    // k - f_k for the first k of that f_k, or at the last step, where it is at most
    // kCount - kWidth. The answer is exact where fewer than kCount steps slide (the count
    // e(j) stops at kCount, and no step's slides before it reach that); kCount = kWidth is
    // always exact.
    template <int kCount>
    static BandSteps candidateSteps(const std::int32_t* maxima, const std::int32_t* minima,
                                    Vec stepMax, Vec stepMin, Vec limit) {
        int least = kCount - kWidth;
        int at = kWidth - 1;
        for (int k = kCount - 1; k >= 0; --k) {  // downwards: the first k wins a tie
            const std::uint32_t over = Lanes::greater(
                range(Lanes::broadcast(maxima[k]), Lanes::broadcast(minima[k]), stepMax, stepMin),
                limit);
            const int first = __builtin_ctz(over | (1U << static_cast<unsigned>(kWidth)));
            const int excess = k - first;
            at = excess <= least ? first - 1 : at;
            least = excess <= least ? excess : least;
        }
        if (least >= 0) {
            return {0, -1};
        }
        return {-least, at};
    }

    // How many steps of a whole vector grow, and the last of them, where fewer than half do:
    // over[d] has bit j where step j's window from left + j - kHalf + 1 + d is over the
    // tolerance. Moving a left end right only narrows a window, so each mask holds the next
    // and lane j's count of candidates over is the number of masks with bit j. The least
    // count, d0, is the number of leading full masks: e(j) - j - 1 bottoms out at d0 - kHalf
    // (kHalf - d0 steps grow), first at the lowest lane missing from over[d0], the last grow.
    // No prefix pass and no count, so the next vector's loads wait on little.
    static BandSteps bandSteps(const std::int32_t* maxima, const std::int32_t* minima, Vec stepMax,
                               Vec stepMin, Vec limit) {
        constexpr std::uint32_t kAll = firstLaneBits(kWidth);
        std::uint32_t over[static_cast<std::size_t>(kHalf > 0 ? kHalf : 1)];
        std::uint32_t full = 0;  // bit d where over[d] holds every lane
        for (int d = 0; d < kHalf; ++d) {
            over[d] = Lanes::greater(range(Lanes::load(maxima - (kHalf - 1) + d),
                                           Lanes::load(minima - (kHalf - 1) + d), stepMax, stepMin),
                                     limit);
            full |= (over[d] == kAll ? 1U : 0U) << static_cast<unsigned>(d);
        }
        const int leading = __builtin_ctz(~full);  // full < 2^kHalf: a bit of ~full is set
        if (leading == kHalf) {
            return {0, -1};
        }
        // over[leading] misses a lane, even where values outside the band break the nesting.
        return {kHalf - leading, __builtin_ctz(~over[leading] & kAll)};
    }

    // How many of kVectors whole vectors' steps grow where that count is lowCount to
    // lowCount + kBand - 1 (lowCount + kBand <= the steps, front holding lowCount + kBand - 1
    // positions before left and as many from left as there are steps, one more if lowCount
    // is 0); where it is not, -1 if the count is below the band and 1 if above, else 0. On a
    // smooth trend a mixed vector's count is mostly near the last one's, so a few tests find
    // it where bandSteps takes kHalf. over[d] has bit j where step j's window from
    // left + j + 1 - c, c = lowCount + d, is over: e(j) - j - 1 >= -c for every step once it
    // is full (for j + 1 < c a left end that the window has passed, over for every later
    // step). The count is the least c whose next mask is full; it is first reached at the
    // lowest lane missing from c's own mask, the last grow.
    template <int kBand, int kVectors, Way kWay = Way::mixed>
    static int bandAround(const std::int32_t* maxima, const std::int32_t* minima,
                          const Vec* stepMax, const Vec* stepMin, Vec limit, std::int32_t lowCount,
                          BandSteps& steps) {
        static_assert(kVectors * kWidth <= 32, "a step's bit in one mask");
        constexpr int kSteps = kVectors * kWidth;
        constexpr std::uint32_t kAll = firstLaneBits(kSteps);
        const std::int32_t* const maxAt = maxima + 1 - lowCount;  // over[d] from maxAt - d
        const std::int32_t* const minAt = minima + 1 - lowCount;
        std::uint32_t over[static_cast<std::size_t>(kBand) + 1];
        bandTests<kVectors, kWay>(maxAt, minAt, stepMax, stepMin, limit, over,
                                  std::make_index_sequence<static_cast<std::size_t>(kBand) + 1>{});
        if (lowCount == 0) {
            over[0] = 0;  // no step can grow fewer than 0 times
        }
        if (over[0] == kAll) {
            return -1;  // fewer than lowCount steps grow
        }
        if (over[kBand] != kAll) {
            return 1;  // lowCount + kBand or more
        }
        int below = 0;  // the last mask missing a lane: the masks nest, the full ones last
        for (int d = 1; d < kBand; ++d) {
            below += over[d] != kAll ? 1 : 0;
        }
        // Values outside the band break the nesting (the sweep then starts again); the lane
        // stays within the steps all the same.
        const std::uint32_t missing =
            (~over[static_cast<std::size_t>(below)] & kAll) | (1U << (kSteps - 1U));
        steps = {lowCount + below, __builtin_ctz(missing)};
        return 0;
    }
    static constexpr int kGuessBand = 4;                             // counts around one vector's
    static constexpr int kPairBand = 5;                              // counts around a turn's
    static constexpr int kTurn = 32 / kWidth > 0 ? 32 / kWidth : 1;  // vectors a turn: 32 steps
    static constexpr int kBandTries = 3;
    static constexpr int kQuietTurns = 4;
    static constexpr int kGuessWait = 8;
    static constexpr int kSlideWait = 64;
    static constexpr int kDenseGrows =
        kWidth >= 16 ? 2 : 1;  // a vector's grows that lead to mixedRun

    // over[d] from the band's d-th shift, unrolled so that the tests overlap.
    template <int kVectors, Way kWay, std::size_t... kD>
    static void bandTests(const std::int32_t* maxAt, const std::int32_t* minAt, const Vec* stepMax,
                          const Vec* stepMin, Vec limit, std::uint32_t* over,
                          std::index_sequence<kD...> /*shifts*/) {
        for (int v = 0; v < kVectors; ++v) {
            const std::ptrdiff_t at = std::ptrdiff_t{v} * kWidth;
            ((over[kD] = (v == 0 ? 0U : over[kD]) |
                         (Lanes::greater(wayRange<kWay>(maxAt + at - kD, minAt + at - kD,
                                                        stepMax[v], stepMin[v]),
                                         limit)
                          << static_cast<unsigned>(v * kWidth))),
             ...);
        }
    }

    // The ranges of the windows from left ends at maxAt (minAt) to each step: where front and
    // back run kWay's way (rising or falling), the newest value less the oldest.
    template <Way kWay>
    static Vec wayRange(const std::int32_t* maxAt, const std::int32_t* minAt, Vec stepMax,
                        Vec stepMin) {
        if constexpr (kWay == Way::rising) {
            return Lanes::wrappingSub(stepMax, Lanes::load(minAt));
        } else if constexpr (kWay == Way::falling) {
            return Lanes::wrappingSub(Lanes::load(maxAt), stepMin);
        } else {
            return range(Lanes::load(maxAt), Lanes::load(minAt), stepMax, stepMin);
        }
    }
};

}  // namespace stable_stretch::bulk
