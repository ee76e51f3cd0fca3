#pragma once
// Bulk window operations, one table per instruction set the kernel is compiled for, and the
// choice among them, made once from what the processor supports; one indirect call a run.

#include <cstdint>
#include <span>

#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

enum class SweepVariant : std::uint8_t { plain, avx2, avx512 };

// The smallest and the largest of some values.
struct ValueRange {
    std::int32_t smallest;
    std::int32_t largest;
};

// The bulk operations of bulk_window_kernel.hpp for one instruction set. Each leaves the
// queue exactly as the run of single steps it stands for would (tops and levels in use).
struct BulkWindowOps {
    SweepVariant variant;
    const char* name;
    // pushBack of values[0], values[1], ... while windowRange stays within the tolerance;
    // returns how many kept it within, the value after them (if any) pushed as well.
    std::int32_t (*grow)(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                         std::int32_t tolerance);
    // pushBack and popFront a value at a time while windowRange after the push is over the
    // tolerance and front holds a value, at most `count` times; returns the steps taken.
    std::int32_t (*slide)(WindowQueue& queue, const std::int32_t* values, std::int32_t count,
                          std::int32_t tolerance);
    // All of back onto the empty front, as popFront's move does it.
    void (*moveBackToFront)(WindowQueue& queue);
    // popFront, any move done in bulk.
    void (*popFront)(WindowQueue& queue);
    // scanLongestWindow on the program-wide queue, stopping once the best window is
    // `stopLength` long.
    AnswerPair (*sweep)(std::int32_t tolerance, std::int32_t stopLength);
    // The least range (largest minus smallest value) among the windows of the sequence that
    // hold `length` values and start at positions 0 to starts - 1; 2147483647 when there is
    // none. The least tolerance at which such a window becomes valid.
    std::int32_t (*leastWindowRange)(std::int32_t length, std::int32_t starts);
    // The smallest and largest value of each block of `blockLength` values of values[0] to
    // values[count - 1] (count at least 1; the last block may be shorter) into blockMin and
    // blockMax, and of all the values.
    ValueRange (*blockExtrema)(const std::int32_t* values, std::int32_t count,
                               std::int32_t blockLength, std::int32_t* blockMin,
                               std::int32_t* blockMax);
};

// The variants built into this program that this processor can run, plain C++ first.
std::span<const BulkWindowOps* const> supportedBulkWindowOps();

// The fastest of them, chosen at the first call.
const BulkWindowOps& activeBulkWindowOps();

}  // namespace stable_stretch
