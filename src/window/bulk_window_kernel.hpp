#pragma once
// Bulk window kernel: runs of the two-stack queue's single steps (grow, slide, move) done a
// vector of steps at a time, with running extrema as in-register prefix max/min; O(n) a sweep.
//
// Written once over a vector layer `Lanes` (lanes_plain.hpp, lanes_avx2.hpp, lanes_avx512.hpp)
// and compiled once per instruction set, each in its own translation unit. Everything here is
// a template over `Lanes`, so no two instruction sets ever share a compiled function.

#include <cstdint>

#include "window/min_max_stack.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct Kernel {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;

    static std::uint32_t firstLaneBits(int count) {
        return count >= 32 ? ~0U : (1U << static_cast<unsigned>(count)) - 1U;
    }
    static int lanesLeft(std::int32_t left) { return left < kWidth ? left : kWidth; }
    static int firstSetLane(std::uint32_t bits) { return __builtin_ctz(bits); }
    // The stack's own maxValue and minValue, spelled out: an inline function shared with other
    // translation units must not be compiled here, for an instruction set they may lack.
    static std::int32_t topMax(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.maxima[stack.top - 1] : kEmptyMax;
    }
    static std::int32_t topMin(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.minima[stack.top - 1] : kEmptyMin;
    }

    // What pushes onto a stack store at a level: its value and the running extrema, carried
    // in registers from the level below (or from the first value, onto an empty stack).
    struct Levels {
        Vec values;
        Vec largest;
        Vec smallest;
    };
    static Levels pushLevels(Vec values, Vec& carryMax, Vec& carryMin) {
        const Levels levels{values, Lanes::max(Lanes::prefixMax(values), carryMax),
                            Lanes::min(Lanes::prefixMin(values), carryMin)};
        carryMax = Lanes::broadcastLast(levels.largest);
        carryMin = Lanes::broadcastLast(levels.smallest);
        return levels;
    }
    static void storeLevels(MinMaxStack& stack, std::int32_t level, const Levels& levels,
                            int lanes) {
        if (lanes == kWidth) {
            Lanes::store(stack.values + level, levels.values);
            Lanes::store(stack.maxima + level, levels.largest);
            Lanes::store(stack.minima + level, levels.smallest);
        } else {
            Lanes::storeFirst(stack.values + level, levels.values, lanes);
            Lanes::storeFirst(stack.maxima + level, levels.largest, lanes);
            Lanes::storeFirst(stack.minima + level, levels.smallest, lanes);
        }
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

    // The extrema a push onto `stack` continues from. An empty stack starts from the first
    // value pushed, exactly as a single push onto it stores that value as both extrema.
    static void carriedExtrema(const MinMaxStack& stack, std::int32_t firstValue, Vec& carryMax,
                               Vec& carryMin) {
        const std::int32_t top = stack.top;
        carryMax = Lanes::broadcast(top > 0 ? stack.maxima[top - 1] : firstValue);
        carryMin = Lanes::broadcast(top > 0 ? stack.minima[top - 1] : firstValue);
    }

    // Grow: pushes values[0], values[1], ... onto `back` while the window stays within
    // `tolerance`, as pushBack followed by windowRange would. `front` does not change, so its
    // extrema are fixed for the run. Returns how many values kept the window within; when
    // that is below `count`, the next value has been pushed as well, and broke it.
    static std::int32_t grow(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                             std::int32_t tolerance) {
        if (count <= 0) {
            return 0;
        }
        const MinMaxStack& front = queue.front;
        MinMaxStack& back = queue.back;
        const std::int32_t base = back.top;
        const Vec frontMax = Lanes::broadcast(topMax(front));
        const Vec frontMin = Lanes::broadcast(topMin(front));
        const Vec limit = Lanes::broadcast(tolerance);
        Vec carryMax;
        Vec carryMin;
        carriedExtrema(back, values[0], carryMax, carryMin);
        for (std::int32_t step = 0; step < count; step += kWidth) {
            const int lanes = lanesLeft(count - step);
            const Levels levels = pushLevels(loadValues(values + step, lanes), carryMax, carryMin);
            // Levels past the run's end are written too: they lie above the new top, where
            // nothing is read, and below base + count, inside the table.
            storeLevels(back, base + step, levels, lanes);
            const Vec windowRange =
                range(Lanes::max(levels.largest, frontMax), Lanes::min(levels.smallest, frontMin));
            const std::uint32_t over = Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (over != 0) {
                const std::int32_t kept = step + firstSetLane(over);
                back.top = base + kept + 1;
                return kept;
            }
        }
        back.top = base + count;
        return count;
    }

    // Slide: at a fixed window length, each step pushes the next value onto `back` and, the
    // window being over `tolerance`, pops the oldest from `front`. Stops before the first step
    // whose window is within the tolerance (which grows instead), or when `front` runs empty
    // (whose next pop would move `back` over), or after `count` steps. Returns the steps taken.
    static std::int32_t slide(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                              std::int32_t tolerance) {
        MinMaxStack& front = queue.front;
        MinMaxStack& back = queue.back;
        const std::int32_t frontTop = front.top;
        const std::int32_t backTop = back.top;
        const std::int32_t steps = count < frontTop ? count : frontTop;
        if (steps <= 0) {
            return 0;
        }
        const Vec limit = Lanes::broadcast(tolerance);
        Vec carryMax;
        Vec carryMin;
        carriedExtrema(back, values[0], carryMax, carryMin);
        std::int32_t taken = steps;
        for (std::int32_t step = 0; step < steps; step += kWidth) {
            const int lanes = lanesLeft(steps - step);
            const Levels levels = pushLevels(loadValues(values + step, lanes), carryMax, carryMin);
            storeLevels(back, backTop + step, levels, lanes);
            // Step k tests the window before its pop: front's levels below frontTop - k.
            const Vec frontMax = loadDownward(front.maxima, frontTop - step, lanes);
            const Vec frontMin = loadDownward(front.minima, frontTop - step, lanes);
            const Vec windowRange =
                range(Lanes::max(levels.largest, frontMax), Lanes::min(levels.smallest, frontMin));
            const std::uint32_t within = ~Lanes::greater(windowRange, limit) & firstLaneBits(lanes);
            if (within != 0) {
                taken = step + firstSetLane(within);
                break;
            }
        }
        back.top = backTop + taken;
        front.top = frontTop - taken;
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
        Vec carryMax;
        Vec carryMin;
        carriedExtrema(front, back.values[count - 1], carryMax, carryMin);
        for (std::int32_t level = 0; level < count; level += kWidth) {
            const int lanes = lanesLeft(count - level);
            const Levels levels =
                pushLevels(loadDownward(back.values, count - level, lanes), carryMax, carryMin);
            storeLevels(front, level, levels, lanes);
        }
        front.top = count;
        back.top = 0;
    }

    // popFront, with the move done in bulk.
    static void popFront(WindowQueue& queue) {
        if (queue.front.top <= 0) {
            moveBackToFront(queue);
        }
        if (queue.front.top > 0) {
            --queue.front.top;
        }
    }

    // The sweep of scanLongestWindow as runs of grow and slide: the window never shrinks
    // below the best length, grows while within the tolerance (each step a new best, the
    // leftmost of its length) and otherwise slides on. Stops early once the best length
    // reaches `stopLength`. The queue is found empty and handed back empty.
    static AnswerPair sweep(std::int32_t tolerance, std::int32_t stopLength) {
        const std::int32_t length = sequenceLength;
        // A single value has range 0, so a negative tolerance admits no window at all.
        if (length <= 0 || tolerance < 0) {
            return {1, 0};
        }
        WindowQueue& queue = windowQueue;
        const std::int32_t* const values = sequence;
        std::int32_t right = 0;  // values pushed so far
        std::int32_t bestLength = 0;
        std::int32_t bestEnd = 0;
        while (true) {
            const std::int32_t left = length - right;
            const std::int32_t room = stopLength - bestLength;
            const std::int32_t limit = room < left ? room : left;
            const std::int32_t grown = grow(queue, values + right, limit, tolerance);
            if (grown > 0) {
                bestLength += grown;
                right += grown;
                bestEnd = right;
            }
            if (grown == limit) {
                break;  // the end of the sequence, or the length asked for
            }
            ++right;  // the value that broke the tolerance is in the window
            popFront(queue);
            right += slide(queue, values + right, length - right, tolerance);
            if (right == length) {
                break;
            }
        }
        // Every value left in the queue would be popped: an empty queue is what remains.
        queue.front.top = 0;
        queue.back.top = 0;
        return {bestEnd - bestLength + 1, bestEnd};
    }
};

}  // namespace stable_stretch::bulk
