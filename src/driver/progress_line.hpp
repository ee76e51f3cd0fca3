#pragma once
// Progress line on a terminal, rewritten in place with a carriage return; the clock is read
// once every kStride queries, so a query pays one masked test and nothing else.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace stable_stretch {

class ProgressLine {
public:
    static constexpr std::int32_t kStride = 4096;  // a power of two
    static constexpr std::chrono::seconds kQuietTime{1};

    // Shows progress on `descriptor` only if `enabled` (it is a terminal); a run shorter
    // than kQuietTime since `runStart` shows nothing.
    void start(int descriptor, bool enabled, std::chrono::steady_clock::time_point runStart);

    // Before answering query `answered` + 1 of `total`.
    void tick(std::int32_t answered, std::int32_t total) {
        if ((answered & (kStride - 1)) == 0 && enabled_) {
            update(answered, total);
        }
    }

    // Takes the line off the terminal, if one is shown; before any message, and at the end.
    // Safe in a signal handler (write(2) alone), even one that interrupts update().
    void clear();

private:
    void update(std::int32_t answered, std::int32_t total);

    int descriptor_ = -1;
    bool enabled_ = false;
    std::chrono::steady_clock::time_point runStart_;
    std::chrono::steady_clock::time_point queriesStart_;
    bool queriesStarted_ = false;
    // Characters of the line on the terminal, or that may be while a line is being written.
    std::atomic<std::size_t> shown_ = 0;
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "read in a signal handler");
};

}  // namespace stable_stretch
