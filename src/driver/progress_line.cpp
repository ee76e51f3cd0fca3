/*
 * Draws a progress line on a terminal from a SIGALRM handler. start() installs the handler and an
 * interval timer whose first shot falls kQuietTime after the run began, and each shot reaches
 * draw() through the file-scope pointer to the one shown line. draw() formats into a fixed buffer
 * with LineText, showing query progress once a total is set and byte progress before that. clear()
 * holds the line off and blanks what the terminal shows; stop() disarms the timer, puts the
 * earlier handler back and clears. shown_ ties draw() and clear() together: it counts the
 * characters the terminal may be showing.
 */
#include "driver/progress_line.hpp"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace stable_stretch {

namespace {

// The line the timer's handler draws: the one signal-handler place of the progress line.
ProgressLine* volatile shownLine = nullptr;
// The SIGALRM action in place before start(), put back by stop() or when arming the timer fails.
struct sigaction timerBefore {};

// Writes all of `text`, or gives up: a progress line is never worth a failure.
void writeAll(int descriptor, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t done = write(descriptor, text, size);
        // An error or a zero-byte write ends the loop, and the rest of the text is dropped.
        if (done <= 0) {
            return;
        }
        text += done;
        size -= static_cast<std::size_t>(done);
    }
}

// The line is formatted by hand: snprintf is not safe in a signal handler.
class LineText {
public:
    void add(const char* text) {
        // Characters past the 200-byte buffer are dropped, so a long line is cut short rather than
        // overrun.
        for (; *text != '\0' && size_ < sizeof text_; ++text) {
            text_[size_++] = *text;
        }
    }
    void add(std::uint64_t number) {
        // Twenty digits hold the largest 64-bit value; digits come out lowest first and are copied
        // back reversed, and the do-while makes 0 print as "0".
        char digits[20];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0 && size_ < sizeof text_) {
            text_[size_++] = digits[--count];
        }
    }
    // `bytes` in MB (10^6 bytes), with a tenth below 10 MB.
    void addMegabytes(std::uint64_t bytes) {
        constexpr std::uint64_t kMegabyte = 1000000;
        if (bytes < 10 * kMegabyte) {
            add(bytes / kMegabyte);
            add(".");
            // The tenth is truncated: 2,345,678 bytes gives 2, then 345678 / 100000 = 3, so "2.3
            // MB".
            add(bytes % kMegabyte / (kMegabyte / 10));
        } else {
            add(bytes / kMegabyte);
        }
        add(" MB");
    }
    [[nodiscard]] const char* data() const { return text_; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    char text_[200] = {};
    std::size_t size_ = 0;
};

}  // namespace

void ProgressLine::start(int descriptor, bool enabled,
                         std::chrono::steady_clock::time_point runStart, const char* input,
                         const char* queries) {
    // Stopping first drops any earlier timer and handler; its clear() leaves held_ set, which is
    // why held_ is reset below.
    stop();
    descriptor_ = descriptor;
    input_ = input;
    queries_ = queries;
    runStart_ = runStart;
    readBytes_ = 0;
    readTotal_ = 0;
    answered_ = 0;
    total_ = 0;
    held_ = false;
    answeredWhenSeen_ = -1;
    shown_ = 0;
    if (!enabled) {
        return;
    }
    shownLine = this;
    struct sigaction redraw {};
    redraw.sa_handler = onTimer;
    // Interrupted system calls go on as if nothing happened: the timer is no reason to stop.
    redraw.sa_flags = SA_RESTART;
    sigemptyset(&redraw.sa_mask);
    // On failure nothing is armed: running_ stays false and no line is registered.
    if (sigaction(SIGALRM, &redraw, &timerBefore) != 0) {
        shownLine = nullptr;
        return;
    }
    // The first shot waits out what is left of the quiet time, but at least 1 ms, since a zero
    // it_value would disarm the timer; 300 ms into the run it fires after 700 ms.
    const auto quiet = std::max(std::chrono::steady_clock::duration{std::chrono::milliseconds{1}},
                                kQuietTime - (std::chrono::steady_clock::now() - runStart));
    const auto first = std::chrono::duration_cast<std::chrono::microseconds>(quiet).count();
    const auto every = std::chrono::duration_cast<std::chrono::microseconds>(kRedraw).count();
    itimerval timer{};
    // Microseconds split into seconds and the remainder: kRedraw's 250000 becomes 0 s and 250000
    // µs.
    timer.it_value.tv_sec = static_cast<time_t>(first / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(first % 1000000);
    timer.it_interval.tv_sec = static_cast<time_t>(every / 1000000);
    timer.it_interval.tv_usec = static_cast<suseconds_t>(every % 1000000);
    if (setitimer(ITIMER_REAL, &timer, nullptr) != 0) {
        sigaction(SIGALRM, &timerBefore, nullptr);
        shownLine = nullptr;
        return;
    }
    running_ = true;
}

void ProgressLine::stop() {
    if (running_) {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &timerBefore, nullptr);
        running_ = false;
    }
    clear();
    if (shownLine == this) {
        shownLine = nullptr;
    }
}

void ProgressLine::onTimer(int /*signal*/) {
    // The handler's write can change errno under the interrupted code, so it is put back.
    const int saved = errno;
    ProgressLine* const line = shownLine;
    if (line != nullptr) {
        line->draw();
    }
    errno = saved;
}

void ProgressLine::draw() {
    if (held_.load(std::memory_order_relaxed)) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    LineText line;
    line.add("\rstable_stretch: ");
    const std::int32_t total = total_.load(std::memory_order_relaxed);
    if (total > 0) {
        const std::int32_t answered = answered_.load(std::memory_order_relaxed);
        // The rate counts from the first draw that saw a total; -1 means none has yet, and start()
        // resets it.
        if (answeredWhenSeen_ < 0) {
            answeredWhenSeen_ = answered;
            queriesSeen_ = now;
        }
        line.add(static_cast<std::uint64_t>(answered));
        line.add(" of ");
        line.add(static_cast<std::uint64_t>(total));
        line.add(" ");
        line.add(queries_);
        line.add(" answered (");
        // Truncated: 1 of 3 shows 33%.
        line.add(static_cast<std::uint64_t>(answered) * 100 / static_cast<std::uint64_t>(total));
        line.add("%)");
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(now - queriesSeen_).count();
        // 500 more answers over 250000 µs shows 2000 per second.
        if (micros > 0 && answered > answeredWhenSeen_) {
            line.add(", ");
            line.add(static_cast<std::uint64_t>(answered - answeredWhenSeen_) * 1000000 /
                     static_cast<std::uint64_t>(micros));
            line.add(" ");
            line.add(queries_);
            line.add("/s");
        }
    } else {
        const std::uint64_t bytes = readBytes_.load(std::memory_order_relaxed);
        const std::uint64_t of = readTotal_.load(std::memory_order_relaxed);
        line.add("reading ");
        line.add(input_);
        line.add(", ");
        line.addMegabytes(bytes);
        if (of > 0) {
            line.add(" of ");
            line.addMegabytes(of);
            line.add(" (");
            // Bytes past the known total still show 100%.
            line.add(std::min<std::uint64_t>(bytes, of) * 100 / of);
            line.add("%)");
        } else {
            line.add(" read");
        }
    }
    // A shorter line than the last one is padded so that none of the old one shows; the
    // padding counts as the line's, so that taking it off blanks all of what was written.
    char text[260];
    std::size_t size = std::min(line.size(), sizeof text);
    std::memcpy(text, line.data(), size);
    const std::size_t before = shown_.load(std::memory_order_relaxed);
    // shown_ leaves out the leading '\r': after a 40-character line, a 30-byte text is padded to
    // 41 bytes and shown_ becomes 40.
    while (size < before + 1 && size < sizeof text) {
        text[size++] = ' ';
    }
    shown_.store(size - 1, std::memory_order_relaxed);
    writeAll(descriptor_, text, size);
}

void ProgressLine::clear() {
    held_.store(true, std::memory_order_relaxed);
    // The fence keeps the store to held_ ahead of the exchange, so a handler that runs after it
    // sees held_ and does not draw; exchanging to 0 makes a second clear() write nothing.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::size_t shown = shown_.exchange(0, std::memory_order_relaxed);
    if (shown == 0) {
        return;
    }
    char blank[264];
    // Capped so the two '\r' bytes still fit in the blank buffer.
    const std::size_t count = std::min(shown, sizeof blank - 2);
    blank[0] = '\r';
    std::fill_n(blank + 1, count, ' ');
    blank[count + 1] = '\r';
    writeAll(descriptor_, blank, count + 2);
}

}  // namespace stable_stretch
