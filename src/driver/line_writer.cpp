#include "driver/line_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool LineWriter::drain() {
    if (error_ != 0) {
        return false;
    }
    const WriteFunction write = write_ != nullptr ? write_ : &::write;
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t written = write(descriptor_, buffer_ + done, used_ - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno != 0 ? errno : EIO;
            break;
        }
        if (written == 0) {  // no progress and no reason: never spin on it
            error_ = EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // The buffer holds whole lines only: all of it written ends at a line's end, and part of
    // it where the last line end in that part is.
    const std::uint64_t before = written_;
    written_ += done;
    if (error_ != 0) {
        std::size_t whole = done;
        while (whole > 0 && buffer_[whole - 1] != '\n') {
            --whole;
        }
        wholeLines_ = before + whole;
        // Nothing more will be written: a buffer that looks full sends every later line here.
        used_ = capacity_;
        return false;
    }
    wholeLines_ = written_;
    used_ = 0;
    return true;
}

}  // namespace stable_stretch
