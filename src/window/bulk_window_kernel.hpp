#pragma once
// Bulk window kernel: the sweep, which chooses among its methods by the window's length, and
// the queue's bulk operations for callers outside it; O(n) a sweep.
//
// Every method is a struct template over the vector layer `Lanes`, compiled once per
// instruction set in bulk_window_variant.cpp; each names the methods it builds on by their
// structs and calls them by qualified name:
// - short_windows.hpp: a window per vector lane, for the shortest windows;
// - doubled_windows.hpp: a window per vector lane from spans built by doubling, for windows
//   of up to a few dozen values;
// - queue_sweep.hpp: the sweep on the two-stack queue, runs of grows and slides, with
//   queue_runs.hpp (runs on the queue's own tables, over stack_vectors.hpp) and
//   queue_cycles.hpp (whole cycles of the queue for a window of fixed length: in registers,
//   register_cycles.hpp, or through the buffers, buffered_cycles.hpp and cycle_buffers.hpp);
// - long_windows.hpp: a vector of steps decided at once, for long windows, grown or slid
//   (long_front.hpp, long_window_vector.hpp, long_window_masks.hpp, long_window_turns.hpp;
//   at width 1, long_windows_plain.hpp); hand_over.hpp says when a window moves between
//   them and the queue;
// - one_way_steps.hpp: steps over values that run one way, whose ranges are differences of
//   two values.

#include <cstddef>
#include <cstdint>

#include "window/bulk_window_dispatch.hpp"
#include "window/doubled_windows.hpp"
#include "window/long_windows.hpp"
#include "window/min_max_stack.hpp"
#include "window/queue_runs.hpp"
#include "window/queue_sweep.hpp"
#include "window/short_windows.hpp"
#include "window/stack_vectors.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct Kernel {
    using Stack = StackVectors<Lanes>;
    using Runs = QueueRuns<Lanes>;
    using Queue = QueueSweep<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    static constexpr int kWidth = Lanes::kWidth;

    // The least range among the windows of `length` values that start at positions 0 to
    // starts - 1; see QueueSweep.
    static std::int32_t leastWindowRange(std::int32_t length, std::int32_t starts) {
        return Queue::leastWindowRange(length, starts);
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
            Queue::template run<true>(tolerance, stopLength, state);
            foldSeen(sequence + from, state.right - from, seen);
            Long::run(sequence, length, tolerance, stopLength, state, seen, windowQueue().front);
        }
        if (!withinBand(seen)) {
            // Outside the band only the queue's own ranges (sentinels, wrapping) count.
            state = {0, 0, 0};
        }
        Queue::template run<false>(tolerance, stopLength, state);
        return {state.bestEnd - state.bestLength + 1, state.bestEnd};
    }
};

}  // namespace stable_stretch::bulk
