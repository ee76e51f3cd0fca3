#pragma once
// The sequence and the window queue's six tables, sized from the sequence's length at run
// time and asked of the system before use; 28 bytes a value reserved, pages touched as used.

#include <cstdint>

#include "window/table_memory.hpp"

namespace stable_stretch {

// Bytes reserved a value: 4 for the sequence, 24 for the queue (three tables a stack).
inline constexpr std::uint64_t kSequenceBytesPerValue = 4;
inline constexpr std::uint64_t kQueueBytesPerValue = 24;

// What a sequence of `length` values and its queue reserve in all.
std::uint64_t bytesNeeded(std::int64_t length);

// Room for `length` values at `sequence`, those stored there kept (the table may move); false,
// with errno set and nothing changed, when the system refuses.
bool reserveSequence(std::int64_t length);

// Gives back the room past `length` values (and its padding), those kept; never grows.
void fitSequence(std::int64_t length);

// The values `sequence` has room for.
std::int64_t sequenceCapacity();

// The calling thread's window queue's tables for windows of up to `length` values, in
// `memory`, found empty; false, with errno set and nothing changed, when the system refuses.
// The queue keeps pointing into `memory` until detachQueue() or another reservation.
bool reserveQueue(TableMemory& memory, std::int64_t length);

// The same in the memory of the run's own thread, the one that reads and answers: the only
// thread that calls this form.
bool reserveQueue(std::int64_t length);

// Leaves the calling thread's queue without tables, before the memory they lie in goes.
void detachQueue();

}  // namespace stable_stretch
