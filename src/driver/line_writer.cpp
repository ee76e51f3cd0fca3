#include "driver/line_writer.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/termination_signals.hpp"

namespace stable_stretch {

namespace {

// "00" to "99": two digits a division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* LineWriter::appendNumber(char* at, std::int32_t number) {
    auto magnitude = static_cast<std::uint32_t>(number);
    if (number < 0) {
        *at++ = '-';
        magnitude = 0U - magnitude;  // exact for -2147483648 too
    }
    char digits[10];
    char* const end = digits + sizeof digits;
    char* first = end;
    while (magnitude >= 100) {
        const std::uint32_t pair = (magnitude % 100) * 2;
        magnitude /= 100;
        first -= 2;
        std::memcpy(first, kDigitPairs + pair, 2);
    }
    if (magnitude >= 10) {
        const std::uint32_t pair = magnitude * 2;
        first -= 2;
        std::memcpy(first, kDigitPairs + pair, 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    const auto count = static_cast<std::size_t>(end - first);
    std::memcpy(at, first, count);
    return at + count;
}

std::size_t LineWriter::wholeLinesWithin(std::size_t at, std::size_t most) const {
    std::size_t end = at + most;
    while (end > at && buffer_[end - 1] != '\n') {
        --end;
    }
    return end;
}

LineWriter::Output LineWriter::outputOf(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return Output::other;
    }
    return S_ISREG(status.st_mode) ? Output::file
                                   : (S_ISFIFO(status.st_mode) ? Output::pipe : Output::other);
}

bool LineWriter::flushIfDue() {
    if (error_ != 0) {
        return false;
    }
    const std::size_t used = used_.load(std::memory_order_relaxed);
    const std::size_t upTo = holdLast_ && used > 0 ? lastLineStart(used) : used;
    if (upTo == 0 || std::chrono::steady_clock::now() - lastWrite_ < kFlushAfter) {
        return true;
    }
    return drain(upTo);
}

bool LineWriter::drain(std::size_t upTo) {
    if (error_ != 0) {
        return false;
    }
    const WriteFunction write = write_ != nullptr ? write_ : &::write;
    std::size_t at = flushed_.load(std::memory_order_relaxed);
    while (at < upTo) {
        std::size_t size = upTo - at;
        if (output_ != Output::file && size > kWholeWrite) {
            size = wholeLinesWithin(at, kWholeWrite) - at;  // a line is far shorter
        }
        writing_.store(true, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const ssize_t written = write(descriptor_, buffer_ + at, size);
        const int reason = errno;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        writing_.store(false, std::memory_order_relaxed);
        if (written > 0) {
            at += static_cast<std::size_t>(written);
            written_ += static_cast<std::uint64_t>(written);
            flushed_.store(at, std::memory_order_relaxed);
        }
        if (terminationPending() != 0) {
            finishForTermination();
        }
        if (written < 0) {
            if (reason == EINTR) {
                continue;
            }
            error_ = reason != 0 ? reason : EIO;
            break;
        }
        if (written == 0) {  // no progress and no reason: never spin on it
            error_ = EIO;
            break;
        }
    }
    if (error_ != 0) {
        // The buffer starts at a line's start: what was written ends at a line's end, or part
        // of the way through the line after the last line end before `at`.
        std::size_t whole = at;
        while (whole > 0 && buffer_[whole - 1] != '\n') {
            --whole;
        }
        wholeLines_ = written_ - (at - whole);
        // Nothing more will be written: a buffer that looks full sends every later line here.
        used_.store(capacity_, std::memory_order_relaxed);
        return false;
    }
    wholeLines_ = written_;
    // A line held back goes to the front; a signal meanwhile waits for it, as for a write.
    const std::size_t used = used_.load(std::memory_order_relaxed);
    writing_.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memmove(buffer_, buffer_ + upTo, used - upTo);
    used_.store(used - upTo, std::memory_order_relaxed);
    flushed_.store(0, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing_.store(false, std::memory_order_relaxed);
    if (terminationPending() != 0) {
        finishForTermination();
    }
    lastWrite_ = std::chrono::steady_clock::now();
    return true;
}

std::size_t LineWriter::writeThrough(std::size_t at, std::size_t end) {
    const WriteFunction write = write_ != nullptr ? write_ : &::write;
    while (at < end) {
        const ssize_t written = write(descriptor_, buffer_ + at, end - at);
        if (written > 0) {
            at += static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            break;
        }
    }
    return at;
}

void LineWriter::finishForTermination() {
    std::size_t at = flushed_.load(std::memory_order_relaxed);
    const std::size_t used = used_.load(std::memory_order_relaxed);
    if (error_ == 0 && used <= capacity_) {
        // A line the signal cut (a terminal, a socket) is finished, however long that waits:
        // a second signal ends the run at once.
        if (at > 0 && buffer_[at - 1] != '\n') {
            std::size_t end = at;
            while (end < used && buffer_[end] != '\n') {
                ++end;
            }
            at = writeThrough(at, end + 1);
        }
        // A regular file takes the rest without waiting on anyone.
        if (output_ == Output::file) {
            writeThrough(at, used);
        }
    }
    endByPendingTermination();
}

void LineWriter::writeOutAtTermination() {
    if (error_ != 0 || output_ == Output::other) {
        return;
    }
    const std::size_t used = used_.load(std::memory_order_relaxed);
    std::size_t at = flushed_.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (used > capacity_ || at >= used) {
        return;
    }
    if (output_ == Output::file) {
        writeThrough(at, used);
        return;
    }
    // A pipe with room for a write takes it whole without waiting; one that has none is left,
    // so that the signal still ends the run at once.
    const WriteFunction write = write_ != nullptr ? write_ : &::write;
    while (at < used) {
        pollfd ready{descriptor_, POLLOUT, 0};
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) {
            return;
        }
        const std::size_t end = wholeLinesWithin(at, std::min(used - at, kWholeWrite));
        if (end == at) {
            return;
        }
        const ssize_t written = write(descriptor_, buffer_ + at, end - at);
        if (written != static_cast<ssize_t>(end - at)) {
            return;
        }
        at = end;
    }
}

}  // namespace stable_stretch
