#pragma once
// Min-max stack: every level keeps the largest and smallest value at or below it,
// so push, pop, maxValue and minValue all take O(1) time in tables sized at run time.

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace stable_stretch {

// What an empty stack reports. Inside the value band [kEmptyMax, kEmptyMin] they never
// decide a maximum or minimum, which spares the window queue any emptiness tests.
inline constexpr std::int32_t kEmptyMax = -1000000000;
inline constexpr std::int32_t kEmptyMin = 1000000000;

// Each table starts on a cache line, so that vectors of levels stored from a multiple of 16
// never straddle two lines.
inline constexpr std::size_t kTableAlignment = 64;

// Levels every table holds past its capacity, so that a whole vector of levels (16 at most)
// stored from any level up to the capacity stays inside it.
inline constexpr std::int32_t kTablePadding = 64;

// The tables are another's (the window queue's, or a test's): a stack only points at them.
struct MinMaxStack {
    std::int32_t* values = nullptr;
    std::int32_t* maxima = nullptr;
    std::int32_t* minima = nullptr;
    std::int32_t top = 0;       // values held; also the next free level
    std::int32_t capacity = 0;  // levels the tables hold, not counting their padding

    // Precondition: top < capacity.
    void push(std::int32_t value) {
        assert(top >= 0 && top < capacity);
        values[top] = value;
        if (top == 0) {
            maxima[top] = value;
            minima[top] = value;
        } else {
            maxima[top] = value >= maxima[top - 1] ? value : maxima[top - 1];
            minima[top] = value <= minima[top - 1] ? value : minima[top - 1];
        }
        ++top;
    }

    // Removes and returns the top value. The queue never pops an empty stack; should
    // anything else do so, it gets 0 and the stack stays empty rather than going below 0.
    std::int32_t pop() {
        if (top <= 0) {
            return 0;
        }
        --top;
        return values[top];
    }

    [[nodiscard]] std::int32_t maxValue() const { return top > 0 ? maxima[top - 1] : kEmptyMax; }
    [[nodiscard]] std::int32_t minValue() const { return top > 0 ? minima[top - 1] : kEmptyMin; }
};

}  // namespace stable_stretch
