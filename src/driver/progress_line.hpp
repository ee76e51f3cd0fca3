#pragma once
// Progress line on a terminal, drawn by the clock: an interval timer's signal (SIGALRM) every
// quarter second redraws it from a few counters the run keeps, whatever the run is doing (a
// long read, a long sweep); a query pays one store, the line a handful of system calls.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace stable_stretch {

class ProgressLine {
public:
    static constexpr std::chrono::seconds kQuietTime{1};
    static constexpr std::chrono::milliseconds kRedraw{250};

    ProgressLine() = default;
    ~ProgressLine() { stop(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ProgressLine(ProgressLine&&) = delete;
    ProgressLine& operator=(ProgressLine&&) = delete;

    // Shows progress on `descriptor` only if `enabled` (it is a terminal): from kQuietTime
    // after `runStart` on, every kRedraw, until stop(). `input` names what is read (escaped
    // for a message) and `queries` what is answered ("queries", "tolerances"); both must
    // outlive the line. One line at a time in a process: it owns the timer and its signal.
    void start(int descriptor, bool enabled, std::chrono::steady_clock::time_point runStart,
               const char* input, const char* queries);

    // Stops the timer and takes the line off; the run's end.
    void stop();

    // The reading: `bytes` read so far of `total` (0 when the input's size is not known).
    void reading(std::uint64_t bytes, std::uint64_t total) {
        readBytes_.store(bytes, std::memory_order_relaxed);
        readTotal_.store(total, std::memory_order_relaxed);
    }

    // The count of bytes read that a reader keeps (NumberReader::reportDeliveredTo), of
    // `total` (0 when the input's size is not known).
    std::atomic<std::uint64_t>* readCounter(std::uint64_t total) {
        readTotal_.store(total, std::memory_order_relaxed);
        return &readBytes_;
    }

    // Before answering query `answered` + 1 of `total`.
    void tick(std::int32_t answered, std::int32_t total) {
        answered_.store(answered, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
    }

    // Takes the line off the terminal, if one is shown, and keeps it off until resume():
    // before any message, which would otherwise share its line. Safe in a signal handler.
    void clear();
    // After a message the run goes on from (a warning): the line is drawn again.
    void resume() { held_.store(false, std::memory_order_relaxed); }

private:
    static void onTimer(int signal);
    // Formats and writes the line; in the timer's handler only.
    void draw();

    int descriptor_ = -1;
    bool running_ = false;
    const char* input_ = "";
    const char* queries_ = "queries";
    std::chrono::steady_clock::time_point runStart_;
    // What the handler reads; the run's thread writes them.
    std::atomic<std::uint64_t> readBytes_ = 0;
    std::atomic<std::uint64_t> readTotal_ = 0;
    std::atomic<std::int32_t> answered_ = 0;
    std::atomic<std::int32_t> total_ = 0;
    std::atomic<bool> held_ = false;
    // The handler's own: when it first saw the queries, and how many were answered then.
    std::chrono::steady_clock::time_point queriesSeen_;
    std::int32_t answeredWhenSeen_ = -1;
    // Characters of the line on the terminal, or that may be while a line is being written.
    std::atomic<std::size_t> shown_ = 0;
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "read in a signal handler");
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "read in a signal handler");
};

}  // namespace stable_stretch
