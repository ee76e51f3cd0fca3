#pragma once
// Queue sweep: the sweep, and the least range of the windows of one length, as runs of grows
// and slides on the program-wide two-stack queue and its cycles; O(1) amortised a step.

#include <cstddef>
#include <cstdint>

#include "window/hand_over.hpp"
#include "window/min_max_stack.hpp"
#include "window/queue_cycles.hpp"
#include "window/queue_runs.hpp"
#include "window/stack_vectors.hpp"
#include "window/sweep_state.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct QueueSweep {
    using Stack = StackVectors<Lanes>;
    using Runs = QueueRuns<Lanes>;
    using Cycles = QueueCycles<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    static constexpr int kWidth = Lanes::kWidth;

    // The sweep on the queue, as runs of grow and slide, from `state` on: the best window's
    // length of values before state.right enter the queue first. With `assumeBand` (the
    // sweep discards what this finds unless every value lies in the band) the cycles may take
    // the shortcuts that hold only there, and a window that grows to kLongWindow values is
    // handed to the long windows, whose ranges also hold only there.
    template <bool assumeBand>
    static void run(std::int32_t tolerance, std::int32_t stopLength, SweepState& state) {
        const std::int32_t length = sequenceLength;
        if (state.right >= length || state.bestLength >= stopLength) {
            return;
        }
        Run run{windowQueue(), sequence,         length,        tolerance, stopLength,
                state.right,   state.bestLength, state.bestEnd, {}};
        if (run.bestLength > 0) {
            const std::int32_t* const window = run.values + run.right - run.bestLength;
            run.carry = Stack::carryOf(run.queue.back, window[0]);
            Runs::growRun(run.queue, window, run.bestLength, Stack::kNoRange, run.carry);
        }
        while (grow<assumeBand>(run) && slide<assumeBand>(run)) {
        }
        // Every value left in the queue would be popped: an empty queue is what remains.
        run.queue.front.top = 0;
        run.queue.back.top = 0;
        state = {run.right, run.bestLength, run.bestEnd};
    }

    // The least range among the windows of `length` values that start at positions 0 to
    // starts - 1 (fewer where the sequence ends first), Stack::kNoRange when there is none: a
    // slide at length - 1 values whose every step measures one window, in whole cycles where
    // the window is short enough, on the program-wide queue, found empty and handed back empty.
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
        WindowQueue& queue = windowQueue();
        const std::int32_t* const values = sequence;
        // The first window fills back; each later one is a step that pushes its last value,
        // measures, and pops its predecessor's first.
        Carry carry = Stack::carryOf(queue.back, values[0]);
        Runs::growRun(queue, values, length, Stack::kNoRange, carry);  // nothing is over kNoRange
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
        return smallestOf(least);
    }

private:
    // Where the sweep on the queue stands.
    struct Run {
        WindowQueue& queue;
        const std::int32_t* values;
        std::int32_t length;
        std::int32_t tolerance;
        std::int32_t stopLength;
        std::int32_t right;  // values pushed so far
        std::int32_t bestLength;
        std::int32_t bestEnd;
        Carry carry;  // back's running extrema, while back holds a value
    };

    // Grows while within the tolerance, up to the length asked for; assuming the band, from
    // kLongWindow values on a grow is the long-window method's (one step tells). False where
    // that ends the sweep on the queue: the end of the sequence, the length asked for, or the
    // hand-over.
    template <bool assumeBand>
    [[gnu::always_inline]] static bool grow(Run& run) {
        const std::int32_t left = run.length - run.right;
        const std::int32_t room = run.stopLength - run.bestLength;
        const std::int32_t natural = room < left ? room : left;
        const std::int32_t cap =
            kLongWindow - run.bestLength > 1 ? kLongWindow - run.bestLength : 1;
        const std::int32_t limit = assumeBand && cap < natural ? cap : natural;
        if (run.queue.back.top == 0) {
            run.carry = Stack::carryOf(run.queue.back, run.values[run.right]);
        }
        const std::int32_t grown =
            Runs::growRun(run.queue, run.values + run.right, limit, run.tolerance, run.carry);
        if (grown > 0) {
            run.bestLength += grown;
            run.right += grown;
            run.bestEnd = run.right;
        }
        return grown != limit;
    }

    // The value that broke the tolerance is in; its step pops, then slides follow, each over
    // the tolerance, until one is within it or the sequence ends. False at the end.
    template <bool assumeBand>
    [[gnu::always_inline]] static bool slide(Run& run) {
        ++run.right;
        bool within = Cycles::template popOwed<false, assumeBand>(
            run.queue, run.values, run.length, run.right, run.tolerance, run.carry);
        while (!within && run.right < run.length) {
            if (run.queue.back.top == 0) {
                run.carry = Stack::carryOf(run.queue.back, run.values[run.right]);
            }
            const std::int32_t frontTop = run.queue.front.top;
            const std::int32_t slid =
                Runs::template slideRun<true>(run.queue, run.values + run.right,
                                              run.length - run.right, run.tolerance, run.carry);
            run.right += slid;
            // Only a slide through the empty front leaves a pop to do; any other stops before
            // a step within the tolerance, or at the end.
            if (slid != frontTop + 1) {
                break;
            }
            within = Cycles::template popOwed<false, assumeBand>(
                run.queue, run.values, run.length, run.right, run.tolerance, run.carry);
        }
        return run.right != run.length;
    }

    // The least of the lanes of `least`.
    [[gnu::always_inline]] static std::int32_t smallestOf(Vec least) {
        std::int32_t lanes[static_cast<std::size_t>(kWidth)];
        Lanes::store(lanes, least);
        std::int32_t lowest = Stack::kNoRange;
        for (const std::int32_t lane : lanes) {
            lowest = lane < lowest ? lane : lowest;
        }
        return lowest;
    }
};

}  // namespace stable_stretch::bulk
