#pragma once
// Bulk window kernel: the sweep, which chooses among its methods by the window's length, and
// the queue's bulk operations for callers outside it; O(n) a sweep.
//
// Every method is a template over the vector layer `Lanes`, compiled once per instruction
// set in bulk_window_variant.cpp:
// - short_windows.hpp: a window per vector lane, for the shortest windows;
// - doubled_windows.hpp: a window per vector lane from spans built by doubling, for windows
//   of up to a few dozen values;
// - queue_cycles.hpp: whole cycles of the two-stack queue, for a window of fixed length;
// - queue_runs.hpp: runs of grows and slides on the queue's own tables;
// - long_windows.hpp: a vector of steps decided at once, for long windows, grown or slid;
// - one_way_steps.hpp: at width 1, in the cycles and long windows, steps over values that
//   run one way, whose ranges are differences of two values.

#include <cstddef>
#include <cstdint>

#include "window/bulk_window_ops.hpp"
#include "window/doubled_windows.hpp"
#include "window/hand_over.hpp"
#include "window/long_windows.hpp"
#include "window/min_max_stack.hpp"
#include "window/queue_cycles.hpp"
#include "window/queue_runs.hpp"
#include "window/short_windows.hpp"
#include "window/stack_vectors.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct Kernel {
    using Stack = StackVectors<Lanes>;
    using Runs = QueueRuns<Lanes>;
    using Cycles = QueueCycles<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    static constexpr int kWidth = Lanes::kWidth;

    // The least range among the windows of `length` values that start at positions 0 to
    // starts - 1 (fewer where the sequence ends first), Stack::kNoRange when there is none: a slide
    // at length - 1 values whose every step measures one window, in whole cycles where the
    // window is short enough, on the program-wide queue, found empty and handed back empty.
    static std::int32_t leastWindowRange(std::int32_t length, std::int32_t starts) {
        const std::int32_t sequenceEnd = sequenceLength;
        if (length <= 0 || starts <= 0 || length > sequenceEnd) {
            return Stack::kNoRange;
        }
        if (length == 1) {
            return 0;  // a single value
        }
        const std::int32_t windows =
            starts < sequenceEnd - length + 1 ? starts : sequenceEnd - length + 1;
        WindowQueue& queue = windowQueue;
        const std::int32_t* const values = sequence;
        // The first window fills back; each later one is a step that pushes its last value,
        // measures, and pops its predecessor's first.
        Carry carry = Stack::carryOf(queue.back, values[0]);
        Runs::growRun(queue, values, length, Stack::kNoRange,
                      carry);  // nothing is over Stack::kNoRange
        Vec least = Stack::range(carry.largest, carry.smallest);
        std::int32_t right = length;
        const std::int32_t end = length - 1 + windows;
        Cycles::template popOwed<true>(queue, values, end, right, 0, carry, &least);
        while (right < end) {
            if (queue.back.top == 0) {
                carry = Stack::carryOf(queue.back, values[right]);
            }
            const std::int32_t frontTop = queue.front.top;
            const std::int32_t slid = Runs::template slideRun<true, true>(
                queue, values + right, end - right, 0, carry, &least);
            right += slid;
            if (slid == frontTop + 1) {  // through the empty front: its pop moves back over
                Cycles::template popOwed<true>(queue, values, end, right, 0, carry, &least);
            }
        }
        queue.front.top = 0;
        queue.back.top = 0;
        std::int32_t lanes[static_cast<std::size_t>(kWidth)];
        Lanes::store(lanes, least);
        std::int32_t lowest = Stack::kNoRange;
        for (const std::int32_t lane : lanes) {
            lowest = lane < lowest ? lane : lowest;
        }
        return lowest;
    }

    // The smallest and largest value of each block of `blockLength` values of values[0] to
    // values[count - 1] (the last block may be shorter) into blockMin and blockMax, and of
    // all of them: vertical min and max over the block's vectors, then across the lanes.
    static ValueRange blockExtrema(const std::int32_t* values, std::int32_t count,
                                   std::int32_t blockLength, std::int32_t* blockMin,
                                   std::int32_t* blockMax) {
        const Vec lowest = Stack::lowestValue();
        const Vec highest = Stack::highestValue();
        Vec wholeMin = highest;
        Vec wholeMax = lowest;
        std::int32_t lanes[static_cast<std::size_t>(kWidth)];
        for (std::int32_t first = 0, block = 0; first < count; first += blockLength, ++block) {
            const std::int32_t end = count - first < blockLength ? count : first + blockLength;
            Vec smallest = highest;
            Vec largest = lowest;
            for (std::int32_t at = first; at < end; at += kWidth) {
                const int inBlock = Stack::lanesLeft(end - at);
                const Vec v = Stack::loadValues(values + at, inBlock);
                smallest = Lanes::min(smallest, Lanes::selectFirst(v, highest, inBlock));
                largest = Lanes::max(largest, Lanes::selectFirst(v, lowest, inBlock));
            }
            wholeMin = Lanes::min(wholeMin, smallest);
            wholeMax = Lanes::max(wholeMax, largest);
            Lanes::store(lanes, Lanes::prefixMin(smallest));
            blockMin[block] = lanes[kWidth - 1];
            Lanes::store(lanes, Lanes::prefixMax(largest));
            blockMax[block] = lanes[kWidth - 1];
        }
        ValueRange whole{};
        Lanes::store(lanes, Lanes::prefixMin(wholeMin));
        whole.smallest = lanes[kWidth - 1];
        Lanes::store(lanes, Lanes::prefixMax(wholeMax));
        whole.largest = lanes[kWidth - 1];
        return whole;
    }

    // The bulk operations on any queue, for callers outside the sweep.
    static std::int32_t grow(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                             std::int32_t tolerance) {
        if (count <= 0) {
            return 0;
        }
        Carry carry = Stack::carryOf(queue.back, values[0]);
        return Runs::growRun(queue, values, count, tolerance, carry);
    }
    static std::int32_t slide(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                              std::int32_t tolerance) {
        if (count <= 0 || queue.front.top <= 0) {
            return 0;
        }
        Carry carry = Stack::carryOf(queue.back, values[0]);
        return Runs::template slideRun<false>(queue, values, count, tolerance, carry);
    }
    static void moveBackToFront(WindowQueue& queue) { Runs::moveBackToFront(queue); }
    static void popFront(WindowQueue& queue) {
        if (queue.front.top > 0) {
            --queue.front.top;
        } else {
            Runs::moveAndPop(queue, queue.back.values);
        }
    }

    using Short = ShortWindows<Lanes>;
    using Doubled = DoubledWindows<Lanes>;
    using Long = LongWindows<Lanes>;

    // True when every value that the short and long windows saw lies in the band.
    static bool withinBand(const typename Short::Seen& seen) {
        std::int32_t lowest[static_cast<std::size_t>(kWidth)];
        std::int32_t highest[static_cast<std::size_t>(kWidth)];
        Lanes::store(lowest, seen.lowest);
        Lanes::store(highest, seen.highest);
        bool within = true;
        for (int lane = 0; lane < kWidth; ++lane) {
            within = within && lowest[lane] >= kLowestValue && highest[lane] <= kHighestValue;
        }
        return within;
    }

    // Folds values[0] to values[count - 1] into `seen`, a plain loop the compiler vectorizes.
    static void foldSeen(const std::int32_t* values, std::int32_t count,
                         typename Short::Seen& seen) {
        if (count <= 0) {
            return;
        }
        std::int32_t lowest = values[0];
        std::int32_t highest = values[0];
        for (std::int32_t i = 1; i < count; ++i) {
            lowest = values[i] < lowest ? values[i] : lowest;
            highest = values[i] > highest ? values[i] : highest;
        }
        seen.lowest = Lanes::min(seen.lowest, Lanes::broadcast(lowest));
        seen.highest = Lanes::max(seen.highest, Lanes::broadcast(highest));
    }

    // The sweep of scanLongestWindow: the window never shrinks below the best length, grows
    // while within the tolerance (each step a new best, the leftmost of its length) and
    // otherwise slides on. Short windows are tested a vector of windows at a time, from the
    // values or, a little longer, from spans built by doubling; longer ones slide in the
    // queue's cycles and grow in the long-window method, handed back and forth.
    // Stops early once the best length reaches `stopLength`. The queue is found empty and
    // handed back empty.
    static AnswerPair sweep(std::int32_t tolerance, std::int32_t stopLength) {
        const std::int32_t length = sequenceLength;
        // A single value has range 0, so a negative tolerance admits no window at all.
        if (length <= 0 || tolerance < 0) {
            return {1, 0};
        }
        SweepState state{0, 0, 0};
        typename Short::Seen seen{Lanes::broadcast(0), Lanes::broadcast(0)};
        Short::run(sequence, length, tolerance, stopLength, state, seen);
        Doubled::run(sequence, length, tolerance, stopLength, state, seen);
        while (state.right < length && state.bestLength < stopLength) {
            // The queue's methods enter these values too, so they join the band check.
            const std::int32_t from = state.right - state.bestLength;
            queueSweep<true>(tolerance, stopLength, state);
            foldSeen(sequence + from, state.right - from, seen);
            Long::run(sequence, length, tolerance, stopLength, state, seen, windowQueue.front);
        }
        if (!withinBand(seen)) {
            // Outside the band only the queue's own ranges (sentinels, wrapping) count.
            state = {0, 0, 0};
        }
        queueSweep<false>(tolerance, stopLength, state);
        return {state.bestEnd - state.bestLength + 1, state.bestEnd};
    }

    // The sweep on the queue, as runs of grow and slide, from `state` on: the best window's
    // length of values before state.right enter the queue first.
    // When handing over, the sweep discards what this finds unless every value lies in the
    // band, so the cycles may take the shortcuts that hold only there.
    template <bool assumeBand>
    static void queueSweep(std::int32_t tolerance, std::int32_t stopLength, SweepState& state) {
        const std::int32_t length = sequenceLength;
        if (state.right >= length || state.bestLength >= stopLength) {
            return;
        }
        WindowQueue& queue = windowQueue;
        const std::int32_t* const values = sequence;
        std::int32_t right = state.right;  // values pushed so far
        std::int32_t bestLength = state.bestLength;
        std::int32_t bestEnd = state.bestEnd;
        Carry carry{};  // back's running extrema, while back holds a value
        if (bestLength > 0) {
            carry = Stack::carryOf(queue.back, values[right - bestLength]);
            Runs::growRun(queue, values + right - bestLength, bestLength, Stack::kNoRange, carry);
        }
        while (true) {
            // Grow while within the tolerance, up to the length asked for; when handing over,
            // from kLongWindow values on a grow is the long-window method's (one step tells).
            const std::int32_t left = length - right;
            const std::int32_t room = stopLength - bestLength;
            const std::int32_t natural = room < left ? room : left;
            const std::int32_t cap = kLongWindow - bestLength > 1 ? kLongWindow - bestLength : 1;
            const std::int32_t limit = assumeBand && cap < natural ? cap : natural;
            if (queue.back.top == 0) {
                carry = Stack::carryOf(queue.back, values[right]);
            }
            const std::int32_t grown =
                Runs::growRun(queue, values + right, limit, tolerance, carry);
            if (grown > 0) {
                bestLength += grown;
                right += grown;
                bestEnd = right;
            }
            if (grown == limit) {
                break;  // the end of the sequence, the length asked for, or the hand-over
            }
            // The value that broke the tolerance is in; its step pops, then slides follow,
            // each over the tolerance, until one is within it or the sequence ends.
            ++right;
            bool within = Cycles::template popOwed<false, assumeBand>(queue, values, length, right,
                                                                      tolerance, carry);
            while (!within && right < length) {
                if (queue.back.top == 0) {
                    carry = Stack::carryOf(queue.back, values[right]);
                }
                const std::int32_t frontTop = queue.front.top;
                const std::int32_t slid = Runs::template slideRun<true>(
                    queue, values + right, length - right, tolerance, carry);
                right += slid;
                // Only a slide through the empty front leaves a pop to do; any other stops
                // before a step within the tolerance, or at the end.
                if (slid != frontTop + 1) {
                    break;
                }
                within = Cycles::template popOwed<false, assumeBand>(queue, values, length, right,
                                                                     tolerance, carry);
            }
            if (right == length) {
                break;
            }
        }
        // Every value left in the queue would be popped: an empty queue is what remains.
        queue.front.top = 0;
        queue.back.top = 0;
        state = {right, bestLength, bestEnd};
    }
};

}  // namespace stable_stretch::bulk
