#include "driver/progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace stable_stretch {

namespace {

// Writes all of `text`, or gives up: a progress line is never worth a failure.
void writeAll(int descriptor, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t done = write(descriptor, text, size);
        if (done <= 0) {
            return;
        }
        text += done;
        size -= static_cast<std::size_t>(done);
    }
}

}  // namespace

void ProgressLine::start(int descriptor, bool enabled,
                         std::chrono::steady_clock::time_point runStart) {
    descriptor_ = descriptor;
    enabled_ = enabled;
    runStart_ = runStart;
    queriesStarted_ = false;
    shown_ = 0;
}

void ProgressLine::update(std::int32_t answered, std::int32_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (!queriesStarted_) {
        queriesStarted_ = true;
        queriesStart_ = now;
    }
    if (now - runStart_ < kQuietTime || total <= 0) {
        return;
    }
    const double seconds = std::chrono::duration<double>(now - queriesStart_).count();
    const auto rate =
        static_cast<long long>(seconds > 0 ? static_cast<double>(answered) / seconds : 0.0);
    const long long percent = static_cast<long long>(answered) * 100 / total;
    char line[160];
    const int length =
        std::snprintf(line + 1, sizeof line - 1,
                      "stable_stretch: %d of %d queries answered (%lld%%), %lld queries/s",
                      answered, total, percent, rate);
    if (length <= 0) {
        return;
    }
    auto size = static_cast<std::size_t>(length);
    if (size > sizeof line - 2) {
        size = sizeof line - 2;
    }
    line[0] = '\r';
    // A shorter line than the last one is padded so that none of the old one shows.
    std::size_t padded = size;
    const std::size_t before = shown_;
    while (padded < before && padded + 1 < sizeof line) {
        line[1 + padded++] = ' ';
    }
    // A signal handler clearing the line while it is written must blank all of it.
    shown_ = padded;
    writeAll(descriptor_, line, padded + 1);
    shown_ = size;
}

void ProgressLine::clear() {
    const std::size_t shown = shown_;
    if (shown == 0) {
        return;
    }
    char blank[160];
    blank[0] = '\r';
    std::fill_n(blank + 1, shown, ' ');
    blank[shown + 1] = '\r';
    writeAll(descriptor_, blank, shown + 2);
    shown_ = 0;
}

}  // namespace stable_stretch
