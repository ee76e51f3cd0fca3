#include "window/sequence_tables.hpp"

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <limits>

#include "window/min_max_stack.hpp"
#include "window/table_memory.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

namespace {

TableMemory sequenceMemory;
// The run's own thread's queue. Other threads' queues lie in memory their owner lends them:
// a thread-local object with a destructor would be registered at the thread's first use, an
// allocation that aborts the process when it fails.
TableMemory runThreadQueue;
std::int64_t sequenceRoom = 0;

// Levels (or values) a table of room for `length` holds, padding included; -1 past what an
// index of 32 bits reaches.
std::int64_t entriesFor(std::int64_t length) {
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    return length + kTablePadding;
}

// Each table starts on a whole page, so that no two share one.
constexpr std::size_t kTableStart = 4096;

std::size_t tableBytes(std::int64_t entries) {
    const std::size_t bytes = static_cast<std::size_t>(entries) * sizeof(std::int32_t);
    return (bytes + kTableStart - 1) / kTableStart * kTableStart;
}

}  // namespace

std::uint64_t bytesNeeded(std::int64_t length) {
    const std::int64_t entries = entriesFor(length < 0 ? 0 : length);
    return static_cast<std::uint64_t>(entries < 0 ? length : entries) *
           (kSequenceBytesPerValue + kQueueBytesPerValue);
}

bool reserveSequence(std::int64_t length) {
    const std::int64_t entries = entriesFor(length);
    if (entries < 0) {
        errno = ENOMEM;
        return false;
    }
    if (length <= sequenceRoom) {
        return true;
    }
    if (!sequenceMemory.reserve(tableBytes(entries), true)) {
        return false;
    }
    sequence = static_cast<std::int32_t*>(sequenceMemory.data());
    sequenceRoom = length;
    return true;
}

void fitSequence(std::int64_t length) {
    const std::int64_t entries = entriesFor(length);
    if (entries < 0 || length >= sequenceRoom) {
        return;
    }
    sequenceMemory.shrink(tableBytes(entries));
    sequenceRoom = length;
}

std::int64_t sequenceCapacity() { return sequenceRoom; }

bool reserveQueue(std::int64_t length) { return reserveQueue(runThreadQueue, length); }

void detachQueue() { windowQueue() = WindowQueue{}; }

bool reserveQueue(TableMemory& memory, std::int64_t length) {
    const std::int64_t entries = entriesFor(length);
    if (entries < 0) {
        errno = ENOMEM;
        return false;
    }
    const std::size_t table = tableBytes(entries);
    const bool inMemory = windowQueue().front.values == static_cast<std::int32_t*>(memory.data());
    if (inMemory && length <= windowQueue().front.capacity) {
        return true;
    }
    assert(windowQueue().front.top == 0 && windowQueue().back.top == 0);
    if (!memory.reserve(6 * table)) {
        return false;
    }
    auto* const base = static_cast<char*>(memory.data());
    MinMaxStack* const stacks[2] = {&windowQueue().front, &windowQueue().back};
    std::size_t at = 0;
    for (MinMaxStack* const stack : stacks) {
        std::int32_t** const tables[3] = {&stack->values, &stack->maxima, &stack->minima};
        for (std::int32_t** const pointer : tables) {
            *pointer = static_cast<std::int32_t*>(static_cast<void*>(base + at));
            at += table;
        }
        stack->capacity = static_cast<std::int32_t>(length);
    }
    return true;
}

}  // namespace stable_stretch
