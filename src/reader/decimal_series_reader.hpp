#pragma once
// Decimal series reader: white-space separated decimals read to the end of the input into a
// growing array, all scaled by one power of ten, the longest fraction so far, what is stored
// rescaled when a longer one comes (ten passes at most); a block at a time where it can.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader/block_parse_dispatch.hpp"
#include "reader/decimal_parse_dispatch.hpp"
#include "reader/decimal_scanner.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch {

// Every value, once scaled, lies within [-kSeriesBand, kSeriesBand].
inline constexpr std::int64_t kSeriesBand = 1000000000;

// How reading the series ended.
enum class SeriesOutcome : std::uint8_t {
    complete,     // the input ended; every value is stored
    notANumber,   // the word at wordOffset() is not a decimal
    outsideBand,  // the value at wordOffset() is outside the band once scaled by 10^scale()
    pushedOut,    // the value at wordOffset() needs the scale 10^scale(), at which the value
                  // stored at earlierPosition() is outside the band
    tooMany,      // the value at wordOffset() is one more than the limit
    error,        // the source failed; the NumberReader's error() has its errno
    outOfMemory,  // no memory for the value at position(): errno says why
};

class DecimalSeriesReader {
public:
    // Characters of the word kept for a message.
    static constexpr std::size_t kKeptWord = 48;

    // Makes room for at least `capacity` values where the reader stores them, those stored
    // kept (they may move), and returns where they now lie; nullptr, with errno set and the
    // room as it was, when it cannot.
    using Grow = std::int32_t* (*)(void* context, std::size_t capacity);

    // Told of `count` values about to be stored from `from` on, in the room grow gave: the
    // caller may map those pages writable at once (a block parse reads a place before it
    // writes it, two page faults where the page is new).
    using Prepare = void (*)(void* context, std::int32_t* from, std::size_t count);

    // Reads from `input`, from where it stands, at most `limit` values, into memory of its
    // own, or into the caller's through `grow` (the engine's table: no copy afterwards).
    DecimalSeriesReader(NumberReader& input, std::size_t limit, Grow grow = nullptr,
                        void* context = nullptr, Prepare prepare = nullptr)
        : input_(input), limit_(limit), grow_(grow), growContext_(context), prepare_(prepare) {}
    ~DecimalSeriesReader();
    DecimalSeriesReader(const DecimalSeriesReader&) = delete;
    DecimalSeriesReader& operator=(const DecimalSeriesReader&) = delete;
    DecimalSeriesReader(DecimalSeriesReader&&) = delete;
    DecimalSeriesReader& operator=(DecimalSeriesReader&&) = delete;

    // Reads to the end of the input, or to the first word it refuses. A UTF-8 byte-order
    // mark at the input's very start is passed over.
    SeriesOutcome readAll();

    // The block parse to use (nullptr: one word at a time); by default the fastest vector
    // one this processor runs, else none.
    void useBlockParse(DecimalParseFunction parse) {
        blockParse_ = parse;
        blockParseChosen_ = true;
    }

    // The values stored, each the value read times 10^scale().
    [[nodiscard]] const std::int32_t* values() const { return values_; }
    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] std::uint64_t scale() const { return scale_; }

    // Where reading stopped: the offset of the word's first byte from where the reader
    // started, the word's first kKeptWord bytes and whether it goes on past them, and the
    // 1-based position in the series it would have taken.
    [[nodiscard]] std::uint64_t wordOffset() const { return wordOffset_; }
    [[nodiscard]] std::string_view word() const {
        return {word_, wordLength_ < kKeptWord ? wordLength_ : kKeptWord};
    }
    [[nodiscard]] bool wordCut() const { return wordLength_ > kKeptWord; }
    // The word's whole length, when it is a number; a word that is none is read only a
    // little past the bytes kept.
    [[nodiscard]] std::uint64_t wordLength() const { return wordLength_; }
    [[nodiscard]] std::size_t position() const { return count_ + 1; }
    // For outsideBand and pushedOut: the scale the value needs, its own fraction's or the
    // one of the values before it, whichever is longer.
    [[nodiscard]] std::uint64_t neededScale() const { return neededScale_; }
    // For pushedOut: the 1-based position of the value pushed out of the band, and that value
    // times 10^earlierScale(), as it was stored before.
    [[nodiscard]] std::size_t earlierPosition() const { return earlierPosition_; }
    [[nodiscard]] std::int32_t earlierValue() const { return earlierValue_; }
    [[nodiscard]] std::uint64_t earlierScale() const { return earlierScale_; }

private:
    enum class Step : std::uint8_t { stored, ended, stopped };

    // Reads one word the careful way, from the next byte that is not white space.
    Step readWord(SeriesOutcome& outcome);
    // Stores the number `digits` / 10^fraction, signed, rescaling what is stored first if it
    // needs that.
    Step store(bool negative, std::uint64_t digits, std::uint64_t fraction, SeriesOutcome& outcome);
    // Multiplies every stored value by 10^(scale - scale_); false, with earlier* set, when
    // one would leave the band.
    bool rescale(std::uint64_t scale);
    // Parses what the block parse can from where the input stands.
    void readBlocks();
    // Room for at least `wanted` more values; false when memory runs out.
    bool reserve(std::size_t wanted);
    // Room for `capacity` values, in the caller's memory or the reader's own.
    bool growTo(std::size_t capacity);
    void keep(int c) {
        if (wordLength_ < kKeptWord) {
            word_[wordLength_] = static_cast<char>(c);
        }
        ++wordLength_;
    }

    NumberReader& input_;
    std::size_t limit_;
    Grow grow_;
    void* growContext_;
    Prepare prepare_;
    DecimalScanner scanner_;
    std::int32_t* values_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::uint64_t scale_ = 0;
    std::uint64_t neededScale_ = 0;
    // Values the block parse stored since the lender last let go of what was read.
    std::size_t sinceRelease_ = 0;
    std::uint64_t wordOffset_ = 0;
    std::uint64_t wordLength_ = 0;
    char word_[kKeptWord] = {};
    std::size_t earlierPosition_ = 0;
    std::int32_t earlierValue_ = 0;
    std::uint64_t earlierScale_ = 0;
    DecimalParseFunction blockParse_ = nullptr;
    bool blockParseChosen_ = false;
};

}  // namespace stable_stretch
