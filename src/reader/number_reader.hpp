#pragma once
// Buffered "%d" reader: numbers parsed from a caller's fixed buffer, eight digits at a time
// in one 64-bit word; O(1) memory whatever the input, one source call per buffer's worth.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "reader/block_parse_dispatch.hpp"

namespace stable_stretch {

// What one read found.
enum class ReadOutcome : std::uint8_t {
    number,      // a number in the signed 32-bit range, stored in the target
    noNumber,    // a sign with no digit after it (the sign is taken), or a character that
                 // cannot begin a number (it stays, so every later read stops on it too)
    end,         // the input has ended
    error,       // the source failed; error() has its errno
    outOfRange,  // a number beyond the signed 32-bit range; text() has it as written
};

// Reads numbers exactly as scanf("%d") takes them: white space (as C's isspace in the "C"
// locale) skipped, an optional sign, one or more decimal digits; the character that ends a
// number stays for the next read. Numbers may straddle two fills of the buffer.
class NumberReader {
public:
    // Puts at most `capacity` bytes into `buffer` and returns how many, 0 at the end of the
    // input, or -1 with errno set (EINTR is simply asked again).
    using Source = std::ptrdiff_t (*)(void* context, char* buffer, std::size_t capacity);

    // Characters of an out-of-range number kept for messages; the rest are only counted,
    // so a digit run of any length costs no memory.
    static constexpr std::size_t kKeptText = 40;

    // What a lending source gives: `size` bytes at `data`, left where they are instead of
    // copied, or put into the buffer it is given; with `before` bytes before them and
    // `after` bytes after them that may be read as well (a block parse reads past the
    // bytes it parses). `size` is 0 at the end of the input, or -1 with errno set (EINTR is
    // simply asked again). The bytes stay readable until the next call.
    struct LentBytes {
        const char* data;
        std::ptrdiff_t size;
        std::size_t before;
        std::size_t after;
    };
    using Lender = LentBytes (*)(void* context, char* buffer, std::size_t capacity);
    // Tells a lender that the bytes it lent before `upTo` will not be read again.
    using Release = void (*)(void* context, const char* upTo);

    // `buffer` holds at least one byte and outlives the reader.
    NumberReader(char* buffer, std::size_t capacity, Source source, void* context)
        : buffer_(buffer), capacity_(capacity), source_(source), context_(context) {}

    // Reads from `lender` instead of the source, from the next fill on; `release` (if any)
    // is told of what releaseRead() lets go.
    void lendFrom(Lender lender, void* context, Release release = nullptr) {
        lender_ = lender;
        release_ = release;
        context_ = context;
    }

    // Keeps `delivered` at the bytes delivered so far, fill by fill, for a progress report
    // read from a signal handler; nullptr for none.
    void reportDeliveredTo(std::atomic<std::uint64_t>* delivered) { report_ = delivered; }
    // The same for bytes read elsewhere (the pieces a team reads), `consumed` into the input.
    void reportDelivered(std::uint64_t consumed) const {
        if (report_ != nullptr) {
            report_->store(consumed, std::memory_order_relaxed);
        }
    }

    // The context of `lender` when this reads from it, else nullptr.
    [[nodiscard]] void* lenderContext(Lender lender) const {
        return lender_ != nullptr && lender_ == lender ? context_ : nullptr;
    }

    // Goes on `consumed` bytes into the input, where the lender has been told to lend from
    // next: the current fill is dropped unread. For readers that took the bytes between
    // elsewhere; the input must not have ended or failed.
    void moveTo(std::uint64_t consumed) {
        next_ = nullptr;
        end_ = nullptr;
        readableFrom_ = nullptr;
        readableTo_ = nullptr;
        delivered_ = consumed;
    }

    // Lets the lender drop what was lent before the next byte to read (and the bytes a block
    // parse reads before it), so that it holds no memory for them.
    void releaseRead() {
        if (release_ != nullptr && next_ - readableFrom_ > kBlockLead) {
            release_(context_, next_ - kBlockLead);
        }
    }

    // Reads the next number; `target` is written only when the outcome is `number`. The end
    // of the input and a failed source are final: every later read says so again.
    ReadOutcome read(std::int32_t& target);

    // Reads numbers into targets[0], targets[1], ... exactly as that many calls of read()
    // would, while each is a number from `lowest` to `highest`, at most `count` of them, and
    // returns how many it stored. Below `count`, the read after them was made as
    // read(targets[stored]) makes it, and `outcome` tells how it went (a number outside the
    // band is stored there); else `outcome` is `number`. Runs of ordinary numbers are
    // parsed a block at a time where the processor has the instructions for it.
    std::int32_t readMany(std::int32_t* targets, std::int32_t count, std::int32_t lowest,
                          std::int32_t highest, ReadOutcome& outcome);

    // The block parse readMany uses (nullptr: none, one read at a time); by default the
    // fastest vector one this processor runs, else none.
    void useBlockParse(BlockParseFunction parse) {
        blockParse_ = parse;
        blockParseChosen_ = true;
    }

    // For a reader of another number form over the same buffering (decimal_series_reader):
    // the next byte, or kEndOfInput / kSourceFailed, refilling when the fill is used up;
    // taking it; and the bytes of the current fill a block parse may be given.
    static constexpr int kEndOfInput = -1;
    static constexpr int kSourceFailed = -2;
    int nextByte() { return peek(); }
    void takeByte() { ++next_; }
    // [next, end) of the current fill that a block parse may parse, reading kBlockLead bytes
    // before `next` and kBlockPadding after `end`; empty (end == next) where it may not.
    struct BlockRoom {
        const char* next;
        const char* end;
    };
    [[nodiscard]] BlockRoom blockRoom() const {
        if (next_ == end_ || next_ - readableFrom_ < kBlockLead ||
            readableTo_ - next_ <= static_cast<std::ptrdiff_t>(kBlockPadding)) {
            return {next_, next_};
        }
        const char* const blockLimit = readableTo_ - kBlockPadding;
        return {next_, end_ < blockLimit ? end_ : blockLimit};
    }
    // Goes on from `next`, where a block parse given blockRoom() stopped, or a reader that
    // took bytes of buffered() at once.
    void resumeAt(const char* next) { next_ = next; }
    // The bytes of the current fill not taken yet.
    [[nodiscard]] std::string_view buffered() const {
        return {next_, static_cast<std::size_t>(end_ - next_)};
    }

    // errno of the failed source call, after an `error` outcome.
    [[nodiscard]] int error() const { return error_; }
    // The last out-of-range number as written, sign and leading zeros included, cut to
    // kKeptText characters; textLength() is its full length.
    [[nodiscard]] std::string_view text() const {
        return {text_, textLength_ < kKeptText ? textLength_ : kKeptText};
    }
    [[nodiscard]] std::uint64_t textLength() const { return textLength_; }
    // Bytes taken from the input so far; the next read starts there.
    [[nodiscard]] std::uint64_t consumed() const {
        return delivered_ - static_cast<std::uint64_t>(end_ - next_);
    }

private:
    // The word-at-a-time path reads 16 bytes from a token's first character without looking
    // for the end of the buffer; nearer to the end, and for anything unusual, the
    // byte-at-a-time path takes over from that character.
    static constexpr std::ptrdiff_t kFastSpan = 16;
    static constexpr std::uint64_t kAsciiZeros = 0x3030303030303030;
    static constexpr std::uint64_t kInt32Max = 2147483647;

    static bool isWhiteSpace(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == ' ' || static_cast<unsigned char>(byte - '\t') <= '\r' - '\t';
    }

    // Eight input bytes, the first in the lowest byte, each turned into its digit value
    // (0 to 9 for a digit; anything else for other characters).
    static std::uint64_t digitValues(const char* at) {
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&word, at, sizeof word);
        } else {
            for (int i = 7; i >= 0; --i) {
                word = (word << 8U) | static_cast<unsigned char>(at[i]);
            }
        }
        return word ^ kAsciiZeros;
    }

    // How many of the word's bytes, from the first, are digits: 0 to 8. A byte is a digit
    // when it is below 10; the masking keeps each byte's sum from carrying into the next.
    static int leadingDigits(std::uint64_t values) {
        const std::uint64_t notDigit =
            (((values & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | values) & 0x8080808080808080;
        return std::countr_zero(notDigit) / 8;
    }

    // The number that eight digit values spell, the first the most significant: pairs,
    // then fours, then all eight, each step one multiplication.
    static std::uint64_t eightDigits(std::uint64_t values) {
        values = values * 10 + (values >> 8U);
        constexpr std::uint64_t kPairs = 0x000000FF000000FF;
        constexpr std::uint64_t kHigh = 100 + (1000000ULL << 32U);
        constexpr std::uint64_t kLow = 1 + (10000ULL << 32U);
        return (((values & kPairs) * kHigh) + (((values >> 16U) & kPairs) * kLow)) >> 32U;
    }

    static constexpr std::uint64_t kPowersOfTen[8] = {1,     10,     100,     1000,
                                                      10000, 100000, 1000000, 10000000};

    ReadOutcome readSlow(std::int32_t& target);
    ReadOutcome flagOutOfRange(const char* first, const char* last);
    // The byte at next_, refilling the buffer when it is used up; kEnded or kFailed then.
    int peek() { return next_ != end_ ? static_cast<unsigned char>(*next_) : refill(); }
    int refill();
    // What a copying source put in the buffer, `got` bytes (or 0, or -1), as a lender says it.
    [[nodiscard]] LentBytes copied(std::ptrdiff_t got) const {
        const std::size_t filled = got > 0 ? static_cast<std::size_t>(got) : 0;
        return {buffer_, got, 0, capacity_ - filled};
    }
    void keep(int c) {
        if (textLength_ < kKeptText) {
            text_[textLength_] = static_cast<char>(c);
        }
        ++textLength_;
    }

    // A block parse reads this far past the end it is given, and kBlockLead bytes before
    // where it starts: it is given only bytes that far inside the buffer, and the
    // byte-at-a-time path reads the rest.
    static constexpr std::size_t kBlockPadding = 64;
    static constexpr std::ptrdiff_t kBlockLead = 16;

    static constexpr int kEnded = kEndOfInput;
    static constexpr int kFailed = kSourceFailed;
    enum class State : std::uint8_t { open, ended, failed };

    char* buffer_;
    std::size_t capacity_;
    Source source_;
    Lender lender_ = nullptr;
    Release release_ = nullptr;
    void* context_;
    const char* next_ = nullptr;  // the next unread byte
    const char* end_ = nullptr;   // one past the last byte of the current fill
    // What may be read around the current fill: the whole buffer, or what a lender said.
    const char* readableFrom_ = nullptr;
    const char* readableTo_ = nullptr;
    std::uint64_t delivered_ = 0;
    std::atomic<std::uint64_t>* report_ = nullptr;
    State state_ = State::open;
    int error_ = 0;
    std::uint64_t textLength_ = 0;
    char text_[kKeptText] = {};
    BlockParseFunction blockParse_ = nullptr;
    bool blockParseChosen_ = false;
};

inline ReadOutcome NumberReader::read(std::int32_t& target) {
    const char* at = next_;
    const char* const end = end_;
    while (at != end && isWhiteSpace(*at)) {
        ++at;
    }
    if (end - at < kFastSpan) {
        next_ = at;
        return readSlow(target);
    }
    // Both words are loaded from the token's first byte, sign or not, so that where the
    // next token starts waits on one load and not two. A sign is made a leading zero.
    const char* const first = at;
    const bool negative = *first == '-';
    const int signs = static_cast<int>(negative || *first == '+');
    const std::uint64_t high = digitValues(first) & ~static_cast<std::uint64_t>(0xFF * signs);
    const int highCount = leadingDigits(high);
    std::uint64_t magnitude = 0;
    if (highCount < 8) {
        if (highCount <= signs) {  // no digit: let the careful path decide what is taken
            next_ = first;
            return readSlow(target);
        }
        // Shifting the digits to the top leaves zeros in front of them.
        magnitude = eightDigits(high << static_cast<unsigned>(64 - 8 * highCount));
        at = first + highCount;
    } else {
        const std::uint64_t low = digitValues(first + 8);
        const int lowCount = leadingDigits(low);
        if (lowCount == 8) {  // 16 characters or more
            next_ = first;
            return readSlow(target);
        }
        // Two shifts, so that no digit at all (lowCount 0) needs no shift by 64.
        magnitude = eightDigits(high) * kPowersOfTen[lowCount] +
                    eightDigits((low << static_cast<unsigned>(63 - 8 * lowCount)) << 1U);
        at = first + 8 + lowCount;
    }
    next_ = at;
    if (magnitude > kInt32Max + static_cast<std::uint64_t>(negative)) {
        return flagOutOfRange(first, at);
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    target = static_cast<std::int32_t>(negative ? -value : value);
    return ReadOutcome::number;
}

// A NumberReader::Source: read(2) on the file descriptor that `context` points to.
std::ptrdiff_t readFileDescriptor(void* context, char* buffer, std::size_t capacity);

}  // namespace stable_stretch
