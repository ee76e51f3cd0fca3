#pragma once
// Queue cycles: a fixed-length slide as whole fill-and-move cycles of the two-stack queue, a
// vector of range tests a cycle; O(1) a step, the queue's levels written once a run.
//
// In a slide at window length L, every L + 1 steps fill `back` with a block of B = L + 1
// consecutive values and move it onto `front`, whose levels the next block's steps then pop.
// The steps of a whole cycle are range tests of front's levels as the last move left them,
// minus the pops so far, against back's running extrema: blocks of up to 32 values in
// registers (register_cycles.hpp), longer ones through the cycle buffers
// (buffered_cycles.hpp), and past those the queue's own move.

#include <cstdint>

#include "window/buffered_cycles.hpp"
#include "window/cycle_buffers.hpp"
#include "window/queue_runs.hpp"
#include "window/register_cycles.hpp"
#include "window/stack_vectors.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct QueueCycles {
    using Stack = StackVectors<Lanes>;
    using Runs = QueueRuns<Lanes>;
    using Registers = RegisterCycles<Lanes>;
    using Buffered = BufferedCycles<Lanes>;
    using Vec = typename Lanes::Vec;
    using Carry = typename Stack::Carry;
    static constexpr int kWidth = Lanes::kWidth;

    // The pop that a step over the tolerance owes, `right` values having been pushed: a level
    // of front, or, front being empty, the move of back onto it, in whole cycles (which go on
    // for as long as the sequence up to `end` allows) where the block fits in registers or
    // the buffers. True when the cycles stopped before a step within the tolerance.
    // With `assumeBand`, the buffered cycles take the shortcuts that hold only within the band.
    template <bool measureAll = false, bool assumeBand = false>
    static bool popOwed(WindowQueue& queue, const std::int32_t* values, std::int32_t end,
                        std::int32_t& right, std::int32_t tolerance, Carry& carry,
                        Vec* least = nullptr) {
        const std::int32_t blockLength = queue.back.top;
        if (queue.front.top > 0) {
            --queue.front.top;
            return false;
        }
        if constexpr (Registers::kBlockVectors > 0) {
            if (blockLength <= Registers::kBlockVectors * kWidth) {
                return Registers::template cycles<1, measureAll>(queue, values, end, right,
                                                                 tolerance, carry, least);
            }
        }
        if (blockLength <= CycleBuffers<Lanes>::kBufferedBlock) {
            return Buffered::template run<measureAll, assumeBand>(queue, values, end, right,
                                                                  tolerance, carry, least);
        }
        Runs::moveAndPop(queue, values + right - blockLength);
        return false;
    }
};

}  // namespace stable_stretch::bulk
