#pragma once
// Line writer: "first last" lines formatted by hand into a fixed buffer (64 KiB in the program),
// handed to write(2) when it fills or has waited 100 ms: a line costs nanoseconds, a system
// call ~4000 lines; to a pipe, whole lines of at most PIPE_BUF bytes a call.

#include <sys/types.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace stable_stretch {

class LineWriter {
public:
    // The longest line: "-2147483648 -2147483648\n".
    static constexpr std::size_t kLongestLine = 24;
    static constexpr std::size_t kBufferSize = 65536;  // the program's
    // The most a write to anything but a regular file holds: a pipe takes a write of up to
    // PIPE_BUF (4096 on Linux, the least POSIX allows is 512) whole or not at all, so a signal
    // that ends the run while it waits leaves no part of a line behind.
    static constexpr std::size_t kWholeWrite = 4096;
    // How long buffered lines may wait before flushIfDue() writes them out.
    static constexpr std::chrono::milliseconds kFlushAfter{100};
    using WriteFunction = ssize_t (*)(int descriptor, const void* data, std::size_t size);

    // Where the lines go, which decides how they are written.
    enum class Output : std::uint8_t {
        file,   // a regular file: large writes, which a signal does not cut short
        pipe,   // whole lines, kWholeWrite bytes at most a write
        other,  // a terminal, a socket: the same, and a line a signal cut is finished
    };

    // Writes to `descriptor`, buffering in `buffer` (kLongestLine bytes or more), through
    // `write`: write(2) unless a test stands in for it.
    constexpr LineWriter(int descriptor, std::span<char> buffer, WriteFunction write = nullptr)
        : buffer_(buffer.data()), capacity_(buffer.size()), write_(write), descriptor_(descriptor) {
        assert(capacity_ >= kLongestLine);
    }

    // What `descriptor` is, as setOutput() takes it: `other` where it cannot be told.
    static Output outputOf(int descriptor);
    // Sets what the output is, and starts the clock flushIfDue() goes by.
    void setOutput(Output output) {
        output_ = output;
        lastWrite_ = std::chrono::steady_clock::now();
    }
    [[nodiscard]] Output output() const { return output_; }

    // Whether flushIfDue() keeps the last line buffered back, for withdrawLast(): where the
    // number it answers may yet prove not to be the input's (a mapped file cut under the read).
    void holdLastLine(bool hold) { holdLast_ = hold; }

    // Buffers the two numbers in decimal, a space between them and a line end after.
    // Returns false, and buffers nothing, once a write has failed: error() says why.
    bool writePair(std::int32_t first, std::int32_t last) {
        std::size_t used = used_.load(std::memory_order_relaxed);
        if (capacity_ - used < kLongestLine) {
            if (!drain(used)) {
                return false;
            }
            used = used_.load(std::memory_order_relaxed);
        }
        char* at = buffer_ + used;
        at = appendNumber(at, first);
        *at++ = ' ';
        at = appendNumber(at, last);
        *at++ = '\n';
        // The line is whole before a signal handler may see it counted.
        std::atomic_signal_fence(std::memory_order_release);
        used_.store(static_cast<std::size_t>(at - buffer_), std::memory_order_relaxed);
        return true;
    }

    // Takes back the last line buffered. It is not written yet, as a line goes out only when a
    // later one finds the buffer full, on flush, or by flushIfDue() when it is not held: for
    // an answer found, before the next line, to rest on a number the input did not hold.
    // Nothing once a write has failed.
    void withdrawLast() {
        const std::size_t used = used_.load(std::memory_order_relaxed);
        if (error_ != 0 || used == 0 || used <= flushed_.load(std::memory_order_relaxed)) {
            return;
        }
        used_.store(lastLineStart(used), std::memory_order_relaxed);
    }

    // Hands everything buffered to the descriptor; false when that fails, or did before.
    bool flush() { return drain(used_.load(std::memory_order_relaxed)); }

    // Hands what is buffered to the descriptor when the last write was kFlushAfter or more
    // ago (the last line kept back, if held), so that lines found reach a reader within that
    // time; false when the write fails, or did before. Reads the clock: a caller asks after
    // work that took a while, or every so many lines.
    bool flushIfDue();

    // The errno of the first failed write; 0 while none has failed.
    [[nodiscard]] int error() const { return error_; }

    // Bytes the descriptor took, and of them those up to the end of the last whole line: they
    // differ only after a failed write, which may stop inside a line.
    [[nodiscard]] std::uint64_t bytesWritten() const { return written_; }
    [[nodiscard]] std::uint64_t wholeLineBytes() const { return wholeLines_; }

    // For the handler of a signal that ends the run, and safe in it. Whether a write is under
    // way: the handler then leaves the writer to finish it and end the run by the signal.
    [[nodiscard]] bool writing() const { return writing_.load(std::memory_order_relaxed); }
    // Writes out the lines buffered, as far as the output takes them without waiting: all of
    // them to a regular file, whole writes a pipe has room for, none to anything else.
    void writeOutAtTermination();

private:
    static char* appendNumber(char* at, std::int32_t number);
    // Writes the buffer's lines before `upTo` (a line's start) and moves the rest to the front.
    bool drain(std::size_t upTo);
    // The writer's side of a signal that came during a write: finishes a line the write cut,
    // writes the rest to a regular file, and ends the run by the signal.
    [[noreturn]] void finishForTermination();
    // Writes buffer_[at, end) however long it takes, a signal's interruptions included; the
    // byte after the last written.
    std::size_t writeThrough(std::size_t at, std::size_t end);
    [[nodiscard]] std::size_t lastLineStart(std::size_t end) const {
        std::size_t start = end - 1;  // its line end
        while (start > 0 && buffer_[start - 1] != '\n') {
            --start;
        }
        return start;
    }
    // The end of the last whole line within buffer_[at, at + most).
    [[nodiscard]] std::size_t wholeLinesWithin(std::size_t at, std::size_t most) const;

    char* buffer_;
    std::size_t capacity_;
    // Bytes of whole lines buffered, and of them those already written; a signal handler on
    // this thread reads both.
    std::atomic<std::size_t> used_ = 0;
    std::atomic<std::size_t> flushed_ = 0;
    std::atomic<bool> writing_ = false;
    WriteFunction write_;
    int descriptor_;
    Output output_ = Output::file;
    bool holdLast_ = false;
    int error_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t wholeLines_ = 0;
    std::chrono::steady_clock::time_point lastWrite_{};
};

}  // namespace stable_stretch
