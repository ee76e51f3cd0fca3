#pragma once
// Short windows: each vector lane tests one window, its extrema folded over shifted loads of
// the sequence; about 3w operations a vector of windows of w values, nothing stored.

#include <array>
#include <cstdint>
#include <utility>

#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct ShortWindows {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;

    // The longest window tested this way: beyond it the spans built by doubling cost less
    // (measured), or at width 1 the cycles of the two-stack queue, where the loads of every
    // value w times weigh more.
    static constexpr std::int32_t kLongest = kWidth == 1 ? 6 : (kWidth == 8 ? 8 : 4);

    using Seen = SeenValues<Lanes>;

    // Steps whose window holds kWindow values, from state.right on, up to the first within
    // the tolerance (a grow, which ends the call) or the end of the sequence.
    template <int kWindow>
    static void steps(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                      SweepState& state, Seen& seen) {
        const Vec limit = Lanes::broadcast(tolerance);
        for (std::int32_t right = state.right; right < end; right += kWidth) {
            const int lanes = end - right < kWidth ? static_cast<int>(end - right) : kWidth;
            // Lane i tests the window of positions right + i - kWindow + 1 to right + i.
            const Vec newest = load(values + right, lanes);
            Vec largest = newest;
            Vec smallest = newest;
            for (int back = 1; back < kWindow; ++back) {
                const Vec older = load(values + right - back, lanes);
                largest = Lanes::max(largest, older);
                smallest = Lanes::min(smallest, older);
            }
            seen.lowest = Lanes::min(seen.lowest, newest);  // lanes past the end hold 0
            seen.highest = Lanes::max(seen.highest, newest);
            const std::uint32_t within =
                ~Lanes::greater(Lanes::wrappingSub(largest, smallest), limit) &
                firstLaneBits(lanes);
            if (within != 0) {
                state.right = right + __builtin_ctz(within) + 1;
                ++state.bestLength;
                state.bestEnd = state.right;
                return;
            }
        }
        state.right = end;
    }

    // Runs the short windows while the window fits, up to `stopLength` and the sequence's
    // end. State.right is at least state.bestLength, so every load stays in the sequence.
    static void run(const std::int32_t* values, std::int32_t end, std::int32_t tolerance,
                    std::int32_t stopLength, SweepState& state, Seen& seen) {
        static constexpr auto kSteps = table(std::make_integer_sequence<int, kLongest>());
        while (state.right < end && state.bestLength < stopLength && state.bestLength < kLongest) {
            kSteps[static_cast<std::size_t>(state.bestLength)](values, end, tolerance, state, seen);
        }
    }

private:
    using StepsFunction = void (*)(const std::int32_t*, std::int32_t, std::int32_t, SweepState&,
                                   Seen&);
    // Entry b runs windows of b + 1 values.
    template <int... kLengths>
    static constexpr std::array<StepsFunction, sizeof...(kLengths)> table(
        std::integer_sequence<int, kLengths...> /*lengths*/) {
        return {&steps<kLengths + 1>...};
    }
    static Vec load(const std::int32_t* from, int lanes) {
        return lanes == kWidth ? Lanes::load(from) : Lanes::loadFirst(from, lanes);
    }
};

}  // namespace stable_stretch::bulk
