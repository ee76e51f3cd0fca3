/*
 * Holds the sequence under question and answers one query by handing its tolerance to whichever
 * bulk sweep is active.
 */
#include "window/window_scan.hpp"

#include <cassert>
#include <limits>

#include "window/bulk_window_dispatch.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch {

std::int32_t* sequence = nullptr;
std::int32_t sequenceLength;

AnswerPair scanLongestWindow(std::int32_t tolerance) {
    // Every value of the sequence must fit both the reserved tables and the queue's levels.
    assert(sequenceLength <= sequenceCapacity() && sequenceLength <= windowQueue().front.capacity);
    return activeBulkWindowOps().sweep(tolerance, std::numeric_limits<std::int32_t>::max());
}

}  // namespace stable_stretch
