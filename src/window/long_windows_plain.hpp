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

    // The long windows at width 1, four steps to a test where the window grows or slides steadily:
    // the window the four steps share (from the left end of the last, were all slides, to
    // the right end of the first) over the tolerance makes all four slides, and the window
    // of all four grown within it makes all four grows (each step's window contains the
    // first, lies inside the second). Values outside the band can break that; the sweep then
    // discards what this found. A group that mixes hands the next kMixedSteps steps to single
    // steps, each a test and a branch.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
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
                    Front::fillOneByOne(values, front, left, right);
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
                Front::fillOneByOne(values, front, left, front.end);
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
};

}  // namespace stable_stretch::bulk
