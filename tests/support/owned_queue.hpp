#pragma once
// A window queue with tables of its own, for tests that drive a queue beside the program's.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "window/min_max_stack.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch::testing {

class OwnedQueue {
public:
    // Tables for `capacity` levels a stack, padding included, on the heap.
    explicit OwnedQueue(std::int32_t capacity)
        : tables_(6 * (static_cast<std::size_t>(capacity) + kTablePadding)) {
        const std::size_t table = static_cast<std::size_t>(capacity) + kTablePadding;
        std::int32_t* at = tables_.data();
        for (MinMaxStack* stack : {&queue_.front, &queue_.back}) {
            stack->values = at;
            stack->maxima = at + table;
            stack->minima = at + 2 * table;
            stack->capacity = capacity;
            at += 3 * table;
        }
    }
    OwnedQueue(const OwnedQueue&) = delete;
    OwnedQueue& operator=(const OwnedQueue&) = delete;
    OwnedQueue(OwnedQueue&&) = delete;
    OwnedQueue& operator=(OwnedQueue&&) = delete;
    ~OwnedQueue() = default;

    WindowQueue& operator*() { return queue_; }
    WindowQueue* operator->() { return &queue_; }

private:
    std::vector<std::int32_t> tables_;
    WindowQueue queue_;
};

}  // namespace stable_stretch::testing
