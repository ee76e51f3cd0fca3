#pragma once
// Line writer: "first last" lines formatted by hand into a fixed buffer (64 KiB in the program),
// handed to write(2) whenever it fills: a line costs nanoseconds, a system call ~4000 lines.

#include <sys/types.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace stable_stretch {

class LineWriter {
public:
    // The longest line: "-2147483648 -2147483648\n".
    static constexpr std::size_t kLongestLine = 24;
    static constexpr std::size_t kBufferSize = 65536;  // the program's
    using WriteFunction = ssize_t (*)(int descriptor, const void* data, std::size_t size);

    // Writes to `descriptor`, buffering in `buffer` (kLongestLine bytes or more), through
    // `write`: write(2) unless a test stands in for it.
    constexpr LineWriter(int descriptor, std::span<char> buffer, WriteFunction write = nullptr)
        : buffer_(buffer.data()), capacity_(buffer.size()), write_(write), descriptor_(descriptor) {
        assert(capacity_ >= kLongestLine);
    }

    // Buffers the two numbers in decimal, a space between them and a line end after.
    // Returns false, and buffers nothing, once a write has failed: error() says why.
    bool writePair(std::int32_t first, std::int32_t last) {
        if (capacity_ - used_ < kLongestLine && !drain()) {
            return false;
        }
        char* at = buffer_ + used_;
        at = appendNumber(at, first);
        *at++ = ' ';
        at = appendNumber(at, last);
        *at++ = '\n';
        used_ = static_cast<std::size_t>(at - buffer_);
        return true;
    }

    // Takes back the last line buffered. It is not written yet, as a line goes out only when a
    // later one finds the buffer full, or on flush: for an answer found, before the next
    // line, to rest on a number the input did not hold. Nothing once a write has failed.
    void withdrawLast() {
        if (error_ != 0 || used_ == 0) {
            return;
        }
        std::size_t start = used_ - 1;  // its line end
        while (start > 0 && buffer_[start - 1] != '\n') {
            --start;
        }
        used_ = start;
    }

    // Hands everything buffered to the descriptor; false when that fails, or did before.
    bool flush() { return drain(); }

    // The errno of the first failed write; 0 while none has failed.
    [[nodiscard]] int error() const { return error_; }

    // Bytes the descriptor took, and of them those up to the end of the last whole line: they
    // differ only after a failed write, which may stop inside a line.
    [[nodiscard]] std::uint64_t bytesWritten() const { return written_; }
    [[nodiscard]] std::uint64_t wholeLineBytes() const { return wholeLines_; }

private:
    static char* appendNumber(char* at, std::int32_t number);
    bool drain();

    char* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    WriteFunction write_;
    int descriptor_;
    int error_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t wholeLines_ = 0;
};

}  // namespace stable_stretch
