#pragma once
// Doubled windows: each lane's window as two overlapping spans of a power of two, the spans'
// extrema built in registers by doubling, a vector of steps at a time from the ones before;
// about 4 log2(w) + 8 operations a vector of steps for windows of w values, nothing stored.

#include <cstddef>
#include <cstdint>

#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct DoubledWindows {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    using Seen = SeenValues<Lanes>;

    // Windows of up to four times the vector's width, whose two spans then lie in the vector
    // and the two before; at width 1 the cycles cost less.
    static constexpr bool kUsed = kWidth >= 8;
    static constexpr int kLanesLevel = kWidth == 16 ? 4 : 3;  // 2^kLanesLevel lanes
    static constexpr std::int32_t kLongest = kUsed ? 4 * kWidth - 1 : 0;
    // Spans of 32 values need a vector of 16 lanes: narrower ones stop below that.
    static_assert(kLanesLevel >= 4 || kLongest < 32);

    // Steps from state.right, each testing the window of bestLength + 1 values that ends
    // there: a grow where it is within the tolerance, else a slide. Runs while the best window
    // is shorter than kLongest, up to `stopLength` and the sequence's end. The values it
    // enters join `seen`.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                    std::int32_t stopLength, SweepState& state, Seen& seen) {
        if constexpr (kUsed) {
            while (state.right < end && state.bestLength < stopLength &&
                   state.bestLength < kLongest) {
                // The span: the largest power of two within the next window.
                const std::int32_t length = state.bestLength + 1;
                if (length >= 32) {
                    if constexpr (kLanesLevel >= 4) {
                        stream<5>(values, end, tolerance, stopLength, state, seen);
                    }
                } else if (length >= 16) {
                    stream<4>(values, end, tolerance, stopLength, state, seen);
                } else if (length >= 8) {
                    stream<3>(values, end, tolerance, stopLength, state, seen);
                } else if (length >= 4) {
                    stream<2>(values, end, tolerance, stopLength, state, seen);
                } else if (length >= 2) {
                    stream<1>(values, end, tolerance, stopLength, state, seen);
                } else {
                    stream<0>(values, end, tolerance, stopLength, state, seen);
                }
            }
        }
    }

private:
    // Spans of 1, 2, 4, ... 2^kLevel values, for the vector of steps and the one before it:
    // lane i of level k holds the extrema of the 2^k values that end at the lane's position.
    template <int kLevel>
    struct Spans {
        Vec largest[static_cast<std::size_t>(kLevel) + 1];
        Vec smallest[static_cast<std::size_t>(kLevel) + 1];
    };

    // The spans of `newest`, from those of the vector before it: a span of a vector's width
    // or more is the vector's and the one before's.
    template <int kLevel>
    static Spans<kLevel> doubled(Vec newest, const Spans<kLevel>& before) {
        static_assert(kLevel <= kLanesLevel + 1);
        Spans<kLevel> spans;
        spans.largest[0] = newest;
        spans.smallest[0] = newest;
        doubleFrom<0>(spans, before);
        return spans;
    }
    template <int kFrom, int kLevel>
    static void doubleFrom(Spans<kLevel>& spans, const Spans<kLevel>& before) {
        if constexpr (kFrom < kLevel) {
            if constexpr (kFrom < kLanesLevel) {
                constexpr int kShift = 1 << kFrom;
                spans.largest[kFrom + 1] = Lanes::max(
                    spans.largest[kFrom],
                    Lanes::template shiftInBy<kShift>(before.largest[kFrom], spans.largest[kFrom]));
                spans.smallest[kFrom + 1] = Lanes::min(
                    spans.smallest[kFrom], Lanes::template shiftInBy<kShift>(
                                               before.smallest[kFrom], spans.smallest[kFrom]));
            } else {
                spans.largest[kFrom + 1] = Lanes::max(spans.largest[kFrom], before.largest[kFrom]);
                spans.smallest[kFrom + 1] =
                    Lanes::min(spans.smallest[kFrom], before.smallest[kFrom]);
            }
            doubleFrom<kFrom + 1>(spans, before);
        }
    }

    // The kWidth values from position `at`, which may lie before the sequence's start or
    // reach past its end: what lies outside reads as 0 and is never measured.
    static Vec loadAround(const std::int32_t* values, std::int32_t at, std::int32_t end) {
        if (at >= 0 && end - at >= kWidth) {
            return Lanes::load(values + at);
        }
        std::int32_t lanes[static_cast<std::size_t>(kWidth)] = {};
        for (std::int32_t i = 0; i < kWidth; ++i) {
            if (at + i >= 0 && at + i < end) {
                lanes[i] = values[at + i];
            }
        }
        return Lanes::load(lanes);
    }

    // Bit i where the window of `length` values that ends at lane i of the vector whose
    // spans are `spans` is within `limit`, from its last span and its first, which ends
    // `length - 2^kLevel` before its last value, in this vector and the one before or, a
    // vector further back, in the two before.
    template <int kLevel>
    [[gnu::always_inline]] static std::uint32_t windowsWithin(const Spans<kLevel>& spans,
                                                              const Spans<kLevel>& before,
                                                              const Spans<kLevel>& earlier,
                                                              std::int32_t length, Vec limit) {
        const std::int32_t shift = length - (std::int32_t{1} << kLevel);
        const bool further = shift > kWidth;
        const Vec first = Lanes::add(Lanes::laneIndex(),
                                     Lanes::broadcast((further ? 2 * kWidth : kWidth) - shift));
        const Vec largest = Lanes::max(
            spans.largest[kLevel],
            further ? Lanes::shiftIn(earlier.largest[kLevel], before.largest[kLevel], first)
                    : Lanes::shiftIn(before.largest[kLevel], spans.largest[kLevel], first));
        const Vec smallest = Lanes::min(
            spans.smallest[kLevel],
            further ? Lanes::shiftIn(earlier.smallest[kLevel], before.smallest[kLevel], first)
                    : Lanes::shiftIn(before.smallest[kLevel], spans.smallest[kLevel], first));
        return ~Lanes::greater(Lanes::wrappingSub(largest, smallest), limit);
    }

    // Windows of 2^kLevel to 2^(kLevel + 1) - 1 values, a vector of steps at a time from
    // state.right, while the window stays within those lengths.
    template <int kLevel>
    static void stream(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                       std::int32_t stopLength, SweepState& state, Seen& seen) {
        constexpr std::int32_t kSpan = std::int32_t{1} << kLevel;
        const Vec limit = Lanes::broadcast(tolerance);
        std::int32_t right = state.right;
        std::int32_t bestLength = state.bestLength;
        std::int32_t bestEnd = state.bestEnd;
        // The four vectors before give the spans of the one before right, and of the one
        // before that, in every lane a window from the left end on reaches.
        Spans<kLevel> before{};
        Spans<kLevel> earlier{};
        for (std::int32_t back = 4; back >= 1; --back) {
            earlier = before;
            before = doubled<kLevel>(loadAround(values, right - back * kWidth, end), before);
        }
        while (right < end) {
            const int lanes = end - right < kWidth ? static_cast<int>(end - right) : kWidth;
            const Vec newest = lanes == kWidth ? Lanes::load(values + right)
                                               : Lanes::loadFirst(values + right, lanes);
            seen.lowest = Lanes::min(seen.lowest, newest);  // lanes past the end hold 0
            seen.highest = Lanes::max(seen.highest, newest);
            const Spans<kLevel> spans = doubled<kLevel>(newest, before);
            // Each grow tests the vector's later steps again, one value longer.
            std::uint32_t untested = firstLaneBits(lanes);
            bool leaves = false;
            while (untested != 0) {
                const std::int32_t length = bestLength + 1;
                if (length >= 2 * kSpan || bestLength >= stopLength || bestLength >= kLongest) {
                    leaves = true;
                    break;
                }
                const std::uint32_t within =
                    windowsWithin<kLevel>(spans, before, earlier, length, limit) & untested;
                if (within == 0) {
                    break;
                }
                const int lane = __builtin_ctz(within);
                ++bestLength;
                bestEnd = right + lane + 1;
                untested &= ~((2U << static_cast<unsigned>(lane)) - 1U);
            }
            if (leaves) {  // the steps from the first untested one on are the caller's
                right += untested != 0 ? __builtin_ctz(untested) : lanes;
                break;
            }
            right += lanes;
            earlier = before;
            before = spans;
        }
        state = {right, bestLength, bestEnd};
    }
};

}  // namespace stable_stretch::bulk
