#pragma once
// Long-window turns: on a trend whose window keeps growing, 32 steps a turn decided by a band
// of masks around the last turn's count of grows; a few dozen instructions a turn.

#include <cstddef>
#include <cstdint>

#include "window/hand_over.hpp"
#include "window/long_front.hpp"
#include "window/long_window_masks.hpp"
#include "window/one_way_steps.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct LongWindowTurns {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    using Masks = LongWindowMasks<Lanes>;
    using BandSteps = typename Masks::BandSteps;
    using Front = LongFront<Lanes>;
    using Way = typename OneWaySteps<Lanes>::Way;

    static constexpr int kPairBand = 5;                              // counts around a turn's
    static constexpr int kTurn = 32 / kWidth > 0 ? 32 / kWidth : 1;  // vectors a turn: 32 steps
    static constexpr int kBandTries = 3;
    static constexpr int kQuietTurns = 4;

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
        // The state in locals of its own, in registers.
        std::int32_t right = at.right;
        std::int32_t left = at.left;
        std::int32_t bestLength = at.bestLength;
        std::int32_t bestEnd = at.bestEnd;
        Vec backMax = at.backMax;
        Vec backMin = at.backMin;
        Vec lowest = at.lowest;
        Vec highest = at.highest;
        std::int32_t steadyUntil = at.steadyUntil;
        const Vec frontLast = Lanes::broadcast(values[front.end - 1]);
        std::int32_t lastCount = kTurn * at.lastGrown;  // grows in the last turn
        int quietTurns = 0;                             // turns in a row without a grow
        while (right < steadyUntil &&
               roomForTurn(front, left, end - right, stopLength - bestLength)) {
            Vec newest[static_cast<std::size_t>(kTurn)];
            Vec stepMax[static_cast<std::size_t>(kTurn)];
            Vec stepMin[static_cast<std::size_t>(kTurn)];
            Vec carryMax = backMax;
            Vec carryMin = backMin;
            enterTurn(values + right, newest, stepMax, stepMin, carryMax, carryMin);
            BandSteps steps{0, -1};
            if (!countGrows(front, left, stepMax, stepMin, limit,
                            wayOf(front, frontLast, carryMax, carryMin), lastCount, steps)) {
                break;
            }
            for (int v = 0; v < kTurn; ++v) {
                lowest = Lanes::min(lowest, newest[v]);
                highest = Lanes::max(highest, newest[v]);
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
        at = {right,   left,    bestLength,  bestEnd, (lastCount + kTurn / 2) / kTurn,
              backMax, backMin, steadyUntil, lowest,  highest};
    }

private:
    static constexpr std::int32_t kSteps = kTurn * kWidth;

    // Whether a turn fits: `toEnd` values of the sequence are left, a turn's every step grows
    // at most once, so it cannot reach the length asked for (`room` values more), and front
    // holds a position past the steps' left ends, for a count of 0, and as many before left
    // as any band reads.
    [[gnu::always_inline]] static bool roomForTurn(const Front& front, std::int32_t left,
                                                   std::int32_t toEnd, std::int32_t room) {
        return toEnd >= kSteps && front.end - left > kSteps && left - front.first >= kSteps - 1 &&
               room > kSteps;
    }

    // The turn's values from `from` on, into `newest`, enter back's running extrema: into
    // stepMax and stepMin at each step, carryMax and carryMin after the turn. Arrays of their
    // own: the tests take the address of the steps' extrema.
    [[gnu::always_inline]] static void enterTurn(const std::int32_t* from, Vec* newest,
                                                 Vec* stepMax, Vec* stepMin, Vec& carryMax,
                                                 Vec& carryMin) {
        for (int v = 0; v < kTurn; ++v) {
            newest[v] = Lanes::load(from + std::ptrdiff_t{v} * kWidth);
            Vec newestMax;
            Vec newestMin;
            Masks::prefixExtrema(newest[v], kWidth, newestMax, newestMin);
            stepMax[v] = Lanes::max(newestMax, carryMax);
            stepMin[v] = Lanes::min(newestMin, carryMin);
            carryMax = Lanes::broadcastLane(stepMax[v], kWidth - 1);
            carryMin = Lanes::broadcastLane(stepMin[v], kWidth - 1);
        }
    }

    // Where front's values run one way and back's, this turn's included, go on beyond all of
    // them, a window's range is its newest value less its oldest (falling, the other way
    // round): one load a test instead of two, and no extrema.
    [[gnu::always_inline]] static Way wayOf(const Front& front, Vec frontLast, Vec carryMax,
                                            Vec carryMin) {
        if (front.way == Way::rising) {
            return (Lanes::greater(frontLast, carryMin) & 1U) == 0 ? Way::rising : Way::mixed;
        }
        if (front.way == Way::falling) {
            return (Lanes::greater(carryMax, frontLast) & 1U) == 0 ? Way::falling : Way::mixed;
        }
        return Way::mixed;
    }

    // The turn's count of grows and its last, in a band of counts from two below the last
    // turn's; a count outside the band moves the band that way, a few times at most. True
    // where it was found.
    [[gnu::always_inline]] static bool countGrows(const Front& front, std::int32_t left,
                                                  const Vec* stepMax, const Vec* stepMin, Vec limit,
                                                  Way way, std::int32_t lastCount,
                                                  BandSteps& steps) {
        std::int32_t lowCount = lastCount > 2 ? lastCount - 2 : 0;
        lowCount = lowCount + kPairBand <= kSteps ? lowCount : kSteps - kPairBand;
        const std::int32_t* const maxAt = front.maxima + (left - front.first);
        const std::int32_t* const minAt = front.minima + (left - front.first);
        int outside = 1;
        for (int tries = 0; tries < kBandTries && outside != 0; ++tries) {
            outside = bandAround(way, maxAt, minAt, stepMax, stepMin, limit, lowCount, steps);
            lowCount += outside * kPairBand;
            lowCount = lowCount < 0 ? 0 : lowCount;
            lowCount = lowCount + kPairBand <= kSteps ? lowCount : kSteps - kPairBand;
        }
        return outside == 0;
    }

    // Masks::bandAround for the turn, its ranges taken `way`'s way.
    [[gnu::always_inline]] static int bandAround(Way way, const std::int32_t* maxAt,
                                                 const std::int32_t* minAt, const Vec* stepMax,
                                                 const Vec* stepMin, Vec limit,
                                                 std::int32_t lowCount, BandSteps& steps) {
        if (way == Way::rising) {
            return Masks::template bandAround<kPairBand, kTurn, Way::rising>(
                maxAt, minAt, stepMax, stepMin, limit, lowCount, steps);
        }
        if (way == Way::falling) {
            return Masks::template bandAround<kPairBand, kTurn, Way::falling>(
                maxAt, minAt, stepMax, stepMin, limit, lowCount, steps);
        }
        return Masks::template bandAround<kPairBand, kTurn>(maxAt, minAt, stepMax, stepMin, limit,
                                                            lowCount, steps);
    }
};

}  // namespace stable_stretch::bulk
