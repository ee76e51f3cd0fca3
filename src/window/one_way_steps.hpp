#pragma once
// One-way steps: where a window's values never fall (or never rise), its range is its newest
// value minus its oldest, so a step is two loads and a subtraction; O(1) a step, no extrema.
//
// For the scalar kernel, whose steps otherwise keep running extrema and read front's stored
// ones: on a trend (sorted data, a saturating curve, a counter) that is most of their cost.
// Each step also checks that its value goes on the same way, and stops where it turns back.
// The vector kernels ask a stretch's way here too (wayOfVectors), to let its values stand
// for front's extrema.

#include <cstddef>
#include <cstdint>

#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct OneWaySteps {
    // Which way a stretch of values runs: never falling, never rising, or neither.
    enum class Way { mixed, rising, falling };

    // How far from `from` on the values run one way, and which (`way`): the first value
    // that turns back, or `to`. On noisy values the first few tell.
    static const std::int32_t* stretchEnd(const std::int32_t* from, const std::int32_t* to,
                                          Way& way) {
        const std::int32_t* at = from + 1;
        while (at < to && *at == at[-1]) {
            ++at;
        }
        way = Way::rising;
        if (at >= to) {
            return to;
        }
        const bool rising = *at > at[-1];
        way = rising ? Way::rising : Way::falling;
        for (++at; at < to; ++at) {
            if (rising ? *at < at[-1] : *at > at[-1]) {
                return at;
            }
        }
        return to;
    }

    // The way from[0] to to[-1] run.
    static Way wayOf(const std::int32_t* from, const std::int32_t* to) {
        Way way = Way::mixed;
        return stretchEnd(from, to, way) == to ? way : Way::mixed;
    }

    // The way values[first] to values[end - 1] run, and values[end] after them (where end is
    // below sequenceEnd), a vector at a time; on noise the first vector tells.
    static Way wayOfVectors(const std::int32_t* values, std::int32_t first, std::int32_t end,
                            std::int32_t sequenceEnd) {
        const std::int32_t last = end < sequenceEnd ? end + 1 : end;
        std::uint32_t rises = 0;
        std::uint32_t falls = 0;
        for (std::int32_t at = first + 1; at < last; at += Lanes::kWidth) {
            const int lanes =
                last - at < Lanes::kWidth ? static_cast<int>(last - at) : Lanes::kWidth;
            const typename Lanes::Vec now = lanes == Lanes::kWidth
                                                ? Lanes::load(values + at)
                                                : Lanes::loadFirst(values + at, lanes);
            const typename Lanes::Vec before = lanes == Lanes::kWidth
                                                   ? Lanes::load(values + at - 1)
                                                   : Lanes::loadFirst(values + at - 1, lanes);
            rises |= Lanes::greater(now, before) & firstLaneBits(lanes);
            falls |= Lanes::greater(before, now) & firstLaneBits(lanes);
            if (rises != 0 && falls != 0) {
                return Way::mixed;
            }
        }
        return falls == 0 ? Way::rising : Way::falling;
    }

    // The range of a window whose values run `kRising`'s way, from its oldest and newest.
    template <bool kRising>
    static std::int32_t spread(std::int32_t oldest, std::int32_t newest) {
        return kRising ? Lanes::wrappingSub(newest, oldest) : Lanes::wrappingSub(oldest, newest);
    }

    // What steps took: the steps, the slides among them, the last grow's offset (-1 where
    // none).
    struct Taken {
        std::int32_t steps;
        std::int32_t slid;
        std::int32_t lastGrow;
    };

    // The sweep's steps from `from` (from[-1] already entered, and the window's values
    // running kRising's way) towards `to`, the window's oldest value at oldest[0]: a step
    // grows where the window with its new value is within the tolerance, else slides. Stops
    // before the first value that turns back. The caller keeps the steps short of the length
    // it asks for and of the end of what `oldest` may read.
    template <bool kRising>
    [[gnu::noinline]] static Taken steps(const std::int32_t* from, const std::int32_t* to,
                                         const std::int32_t* oldest, std::int32_t tolerance) {
        const std::int32_t* lastGrow = from - 1;
        std::ptrdiff_t slid = 0;
        const std::int32_t* value = from;
        for (; value != to; ++value) {
            if (kRising ? *value < value[-1] : *value > value[-1]) {
                break;
            }
            if (spread<kRising>(oldest[slid], *value) > tolerance) {
                ++slid;
            } else {
                lastGrow = value;
            }
        }
        return {static_cast<std::int32_t>(value - from), static_cast<std::int32_t>(slid),
                static_cast<std::int32_t>(lastGrow - from)};
    }

    // Where slides at a fixed length stop: the offset from `from` of the first step whose
    // window (its newest value from[i], its oldest from[i - lag]) is within the tolerance, or
    // of the first value that turns back (`turned`), or to - from. from[-lag] to from[-1]
    // have entered and run kRising's way.
    template <bool kRising>
    [[gnu::noinline]] static std::ptrdiff_t slides(const std::int32_t* from, const std::int32_t* to,
                                                   std::ptrdiff_t lag, std::int32_t tolerance,
                                                   bool& turned) {
        turned = false;
        for (const std::int32_t* value = from; value != to; ++value) {
            if (kRising ? *value < value[-1] : *value > value[-1]) {
                turned = true;
                return value - from;
            }
            if (spread<kRising>(value[-lag], *value) <= tolerance) {
                return value - from;
            }
        }
        return to - from;
    }
};

}  // namespace stable_stretch::bulk
