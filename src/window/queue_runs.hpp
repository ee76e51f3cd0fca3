#pragma once
// Bulk queue runs: the two-stack queue's single steps (grow, slide, move) on its own tables, a
// vector of steps at a time, running extrema as in-register prefix max/min; O(1) a step.
//
// Written once over a vector layer `Lanes` (lanes_plain.hpp, lanes_avx2.hpp, lanes_avx512.hpp)
// and compiled once per instruction set, each in its own translation unit. Everything here is
// a template over `Lanes`, so no two instruction sets ever share a compiled function.
//
// Levels at and above a stack's top are never read, so vectors are stored whole even where
// only their first lanes are pushes: a partial (masked) store would stall the loads that soon
// read the same levels back. Values stored there stay inside the tables.

#include <cstddef>
#include <cstdint>

#include "window/min_max_stack.hpp"
#include "window/sweep_state.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct QueueRuns {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;

    // Lanes of a vector that `left` (at least 1) steps still fill.
    static int lanesLeft(std::int32_t left) {
        if constexpr (kWidth == 1) {
            return 1;
        } else {
            return left < kWidth ? static_cast<int>(left) : kWidth;
        }
    }
    static int firstSetLane(std::uint32_t bits) { return __builtin_ctz(bits); }
    // The stack's own maxValue and minValue, spelled out: an inline function shared with other
    // translation units must not be compiled here, for an instruction set they may lack.
    static std::int32_t topMax(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.maxima[stack.top - 1] : kEmptyMax;
    }
    static std::int32_t topMin(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.minima[stack.top - 1] : kEmptyMin;
    }

    // The running extrema of a stack being pushed onto, in every lane: those of its top level.
    struct Carry {
        Vec largest;
        Vec smallest;
    };
    // A push onto an empty stack starts from the value pushed, as a single push stores it as
    // both extrema; otherwise from the top level.
    static Carry carryOf(const MinMaxStack& stack, std::int32_t firstValue) {
        const std::int32_t top = stack.top;
        return {Lanes::broadcast(top > 0 ? stack.maxima[top - 1] : firstValue),
                Lanes::broadcast(top > 0 ? stack.minima[top - 1] : firstValue)};
    }

    // What a vector of pushes stores: the values and the running extrema. Only the first
    // `lanes` lanes are pushes; the carry leaves from the last of them.
    struct Levels {
        Vec values;
        Vec largest;
        Vec smallest;
    };
    static Levels pushLevels(Vec values, Carry& carry, int lanes) {
        const Levels levels{values, Lanes::max(Lanes::prefixMax(values), carry.largest),
                            Lanes::min(Lanes::prefixMin(values), carry.smallest)};
        carry = {Lanes::broadcastLane(levels.largest, lanes - 1),
                 Lanes::broadcastLane(levels.smallest, lanes - 1)};
        return levels;
    }
    // Stores whole vectors even where fewer lanes are levels: the lanes past them land on
    // levels above the top, or in the tables' padding (kTablePadding), and are never read.
    static void storeLevels(MinMaxStack& stack, std::int32_t level, const Levels& levels,
                            int /*lanes*/) {
        Lanes::store(stack.values + level, levels.values);
        Lanes::store(stack.maxima + level, levels.largest);
        Lanes::store(stack.minima + level, levels.smallest);
    }
    static Vec loadValues(const std::int32_t* from, int lanes) {
        return lanes == kWidth ? Lanes::load(from) : Lanes::loadFirst(from, lanes);
    }
    // Lane i holds table[top - 1 - i]: the levels a run of pops uncovers, in order.
    static Vec loadDownward(const std::int32_t* table, std::int32_t top, int lanes) {
        const std::int32_t* lowest = table + (top - lanes);
        return lanes == kWidth ? Lanes::loadReversed(lowest)
                               : Lanes::loadFirstReversed(lowest, lanes);
    }
    static Vec range(Vec largest, Vec smallest) { return Lanes::wrappingSub(largest, smallest); }
    // Above every range: what a measurement of no window gives.
    static constexpr std::int32_t kNoRange = 0x7FFFFFFF;
    static Vec noRange() { return Lanes::broadcast(kNoRange); }
    // What lanes past the values hold so that a max (min) folds in nothing.
    static Vec lowestValue() { return Lanes::broadcast(static_cast<std::int32_t>(0x80000000U)); }
    static Vec highestValue() { return Lanes::broadcast(0x7FFFFFFF); }

    // Grow: pushes values[0], values[1], ... onto `back` while the window stays within
    // `tolerance`, as pushBack followed by windowRange would. `front` does not change, so its
    // extrema are fixed for the run. Returns how many values kept the window within; when
    // that is below `count`, the next value has been pushed as well, and broke it.
    static std::int32_t growRun(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                                std::int32_t tolerance, Carry& carry) {
        MinMaxStack& back = queue.back;
        const std::int32_t base = back.top;
        const Vec frontMax = Lanes::broadcast(topMax(queue.front));
        const Vec frontMin = Lanes::broadcast(topMin(queue.front));
        const Vec limit = Lanes::broadcast(tolerance);
        for (std::int32_t step = 0; step < count; step += kWidth) {
            const int lanes = lanesLeft(count - step);
            const Levels levels = pushLevels(loadValues(values + step, lanes), carry, lanes);
            storeLevels(back, base + step, levels, lanes);
            const Vec windowRange =
                range(Lanes::max(levels.largest, frontMax), Lanes::min(levels.smallest, frontMin));
            const std::uint32_t over = Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (over != 0) {
                const int lane = firstSetLane(over);
                back.top = base + step + lane + 1;
                carry = {Lanes::broadcastLane(levels.largest, lane),
                         Lanes::broadcastLane(levels.smallest, lane)};
                return step + lane;
            }
        }
        back.top = base + count;
        return count;
    }

    // Slide: at a fixed window length, each step pushes the next value onto `back` and, the
    // window being over `tolerance`, pops the oldest from `front`. Stops before the first step
    // whose window is within the tolerance (which grows instead), or when `front` runs empty,
    // or after `count` steps. Returns the steps taken. With `throughEmptyFront`, a step that
    // finds `front` empty is taken too when its window is over the tolerance: its value is
    // pushed, and its pop, which moves `back` over, is left to the caller.
    //
    // With `measureAll`, no step stops the run: each step's range is folded into `least`
    // instead, lane by lane, and the tolerance is not looked at.
    template <bool throughEmptyFront, bool measureAll = false>
    static std::int32_t slideRun(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                                 std::int32_t tolerance, Carry& carry, Vec* least = nullptr) {
        MinMaxStack& front = queue.front;
        MinMaxStack& back = queue.back;
        const std::int32_t frontTop = front.top;
        const std::int32_t backTop = back.top;
        const std::int32_t reach = throughEmptyFront ? frontTop + 1 : frontTop;
        const std::int32_t steps = count < reach ? count : reach;
        const Vec limit = Lanes::broadcast(tolerance);
        const Vec emptyMax = Lanes::broadcast(kEmptyMax);
        const Vec emptyMin = Lanes::broadcast(kEmptyMin);
        std::int32_t taken = steps;
        for (std::int32_t step = 0; step < steps; step += kWidth) {
            const int lanes = lanesLeft(steps - step);
            const Carry before = carry;
            const Levels levels = pushLevels(loadValues(values + step, lanes), carry, lanes);
            storeLevels(back, backTop + step, levels, lanes);
            // Step k tests the window before its pop: front's levels below frontTop - k, and
            // the empty front's sentinels once they run out.
            const std::int32_t frontLeft = frontTop - step;
            Vec frontMax;
            Vec frontMin;
            if (frontLeft >= kWidth) {
                frontMax = loadDownward(front.maxima, frontLeft, kWidth);
                frontMin = loadDownward(front.minima, frontLeft, kWidth);
            } else {
                frontMax = loadDownward(front.maxima, frontLeft, frontLeft);
                frontMin = loadDownward(front.minima, frontLeft, frontLeft);
                frontMax = Lanes::selectFirst(frontMax, emptyMax, frontLeft);
                frontMin = Lanes::selectFirst(frontMin, emptyMin, frontLeft);
            }
            const Vec windowRange =
                range(Lanes::max(levels.largest, frontMax), Lanes::min(levels.smallest, frontMin));
            if constexpr (measureAll) {
                *least = Lanes::min(*least, Lanes::selectFirst(windowRange, noRange(), lanes));
                continue;
            }
            const std::uint32_t within = ~Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (within != 0) {
                const int lane = firstSetLane(within);
                taken = step + lane;
                carry = lane > 0 ? Carry{Lanes::broadcastLane(levels.largest, lane - 1),
                                         Lanes::broadcastLane(levels.smallest, lane - 1)}
                                 : before;
                break;
            }
        }
        back.top = backTop + taken;
        front.top = frontTop - (taken < frontTop ? taken : frontTop);
        return taken;
    }

    // Move: all of `back` onto the empty `front`, reversed, with the running extrema built
    // afresh from the bottom, exactly as popping `back` and pushing onto `front` one by one.
    static void moveBackToFront(WindowQueue& queue) {
        MinMaxStack& front = queue.front;
        MinMaxStack& back = queue.back;
        const std::int32_t count = back.top;
        if (count <= 0) {
            return;
        }
        Carry carry = carryOf(front, back.values[count - 1]);
        for (std::int32_t level = 0; level < count; level += kWidth) {
            const int lanes = lanesLeft(count - level);
            const Levels levels =
                pushLevels(loadDownward(back.values, count - level, lanes), carry, lanes);
            storeLevels(front, level, levels, lanes);
        }
        front.top = count;
        back.top = 0;
    }

    // popFront on a queue whose front is empty and whose back holds pushed[0] to
    // pushed[back.top - 1]: the move and the pop in one pass. The values come from `pushed`
    // rather than from back's table, which the pushes have only just written; front's levels
    // are stored in whole vectors from level 0, each on its own cache lines. The popped level
    // lies above the new top.
    static void moveAndPop(WindowQueue& queue, const std::int32_t* pushed) {
        MinMaxStack& front = queue.front;
        const std::int32_t remaining = queue.back.top - 1;
        queue.back.top = 0;
        front.top = remaining > 0 ? remaining : 0;
        if (remaining < 0) {
            return;  // an empty queue: nothing to move or pop
        }
        // Front starts empty: its bottom level holds the newest value as both extrema.
        Carry carry{Lanes::broadcast(pushed[remaining]), Lanes::broadcast(pushed[remaining])};
        const std::int32_t* const newestFirst = pushed + 1;
        for (std::int32_t level = 0; level < remaining; level += kWidth) {
            const int lanes = lanesLeft(remaining - level);
            const Levels levels =
                pushLevels(loadDownward(newestFirst, remaining - level, lanes), carry, lanes);
            storeLevels(front, level, levels, lanes);
        }
    }
};

}  // namespace stable_stretch::bulk
