#pragma once
// Bulk queue runs: the two-stack queue's single steps (grow, slide, move) on its own tables, a
// vector of steps at a time, running extrema as in-register prefix max/min; O(1) a step.

#include <cstdint>

#include "window/min_max_stack.hpp"
#include "window/stack_vectors.hpp"
#include "window/sweep_state.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct QueueRuns {
    using Stack = StackVectors<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    using Levels = typename Stack::Levels;
    static constexpr int kWidth = Lanes::kWidth;

    // Grow: pushes values[0], values[1], ... onto `back` while the window stays within
    // `tolerance`, as pushBack followed by windowRange would. `front` does not change, so its
    // extrema are fixed for the run. Returns how many values kept the window within; when
    // that is below `count`, the next value has been pushed as well, and broke it.
    static std::int32_t growRun(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                                std::int32_t tolerance, Carry& carry) {
        MinMaxStack& back = queue.back;
        const std::int32_t base = back.top;
        const Vec frontMax = Lanes::broadcast(Stack::topMax(queue.front));
        const Vec frontMin = Lanes::broadcast(Stack::topMin(queue.front));
        const Vec limit = Lanes::broadcast(tolerance);
        for (std::int32_t step = 0; step < count; step += kWidth) {
            const int lanes = Stack::lanesLeft(count - step);
            const Levels levels =
                Stack::pushLevels(Stack::loadValues(values + step, lanes), carry, lanes);
            Stack::storeLevels(back, base + step, levels, lanes);
            const Vec windowRange = Stack::range(Lanes::max(levels.largest, frontMax),
                                                 Lanes::min(levels.smallest, frontMin));
            const std::uint32_t over = Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (over != 0) {
                const int lane = Stack::firstSetLane(over);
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
            const int lanes = Stack::lanesLeft(steps - step);
            const Carry before = carry;
            const Levels levels =
                Stack::pushLevels(Stack::loadValues(values + step, lanes), carry, lanes);
            Stack::storeLevels(back, backTop + step, levels, lanes);
            // Step k tests the window before its pop: front's levels below frontTop - k, and
            // the empty front's sentinels once they run out.
            const std::int32_t frontLeft = frontTop - step;
            Vec frontMax;
            Vec frontMin;
            if (frontLeft >= kWidth) {
                frontMax = Stack::loadDownward(front.maxima, frontLeft, kWidth);
                frontMin = Stack::loadDownward(front.minima, frontLeft, kWidth);
            } else {
                frontMax = Stack::loadDownward(front.maxima, frontLeft, frontLeft);
                frontMin = Stack::loadDownward(front.minima, frontLeft, frontLeft);
                frontMax = Lanes::selectFirst(frontMax, emptyMax, frontLeft);
                frontMin = Lanes::selectFirst(frontMin, emptyMin, frontLeft);
            }
            const Vec windowRange = Stack::range(Lanes::max(levels.largest, frontMax),
                                                 Lanes::min(levels.smallest, frontMin));
            if constexpr (measureAll) {
                *least =
                    Lanes::min(*least, Lanes::selectFirst(windowRange, Stack::noRange(), lanes));
                continue;
            }
            const std::uint32_t within = ~Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (within != 0) {
                const int lane = Stack::firstSetLane(within);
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
        Carry carry = Stack::carryOf(front, back.values[count - 1]);
        for (std::int32_t level = 0; level < count; level += kWidth) {
            const int lanes = Stack::lanesLeft(count - level);
            const Levels levels = Stack::pushLevels(
                Stack::loadDownward(back.values, count - level, lanes), carry, lanes);
            Stack::storeLevels(front, level, levels, lanes);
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
            const int lanes = Stack::lanesLeft(remaining - level);
            const Levels levels = Stack::pushLevels(
                Stack::loadDownward(newestFirst, remaining - level, lanes), carry, lanes);
            Stack::storeLevels(front, level, levels, lanes);
        }
    }
};

}  // namespace stable_stretch::bulk
