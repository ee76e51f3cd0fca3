#include "reader/decimal_series_reader.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

namespace stable_stretch {

namespace {

bool isWhiteSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::int64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
constexpr std::uint64_t kLargestShift = std::size(kPowersOfTen) - 1;
// The largest magnitude that stays within the band once multiplied by 10^shift.
constexpr std::int64_t kLargestBefore[] = {kSeriesBand,
                                           kSeriesBand / 10,
                                           kSeriesBand / 100,
                                           kSeriesBand / 1000,
                                           kSeriesBand / 10000,
                                           kSeriesBand / 100000,
                                           kSeriesBand / 1000000,
                                           kSeriesBand / 10000000,
                                           kSeriesBand / 100000000,
                                           kSeriesBand / 1000000000};

// `digits` times 10^shift, or kSeriesBand + 1 for anything beyond the band.
std::uint64_t scaledMagnitude(std::uint64_t digits, std::uint64_t shift) {
    constexpr auto kBand = static_cast<std::uint64_t>(kSeriesBand);
    if (digits == 0) {
        return 0;
    }
    if (shift > kLargestShift || digits > static_cast<std::uint64_t>(kLargestBefore[shift])) {
        return kBand + 1;
    }
    return digits * static_cast<std::uint64_t>(kPowersOfTen[shift]);
}

// A word as most series hold it, read in one loop: an optional sign, at most 18 digits with
// at most one point among them, and the white space after it within `bytes`. Its sign,
// digits and fraction as the scanner gives them, the fraction's trailing zeros left out;
// false for any other word (no digit, more digits, any other byte, no end in sight), which
// the scanner reads.
struct PlainWord {
    bool negative;
    std::uint64_t digits;
    std::uint64_t fraction;
    std::size_t length;
};
bool readPlainWord(std::string_view bytes, PlainWord& word) {
    constexpr unsigned kMostDigits = 18;
    if (bytes.empty()) {
        return false;
    }
    const bool signed_ = bytes[0] == '-' || bytes[0] == '+';
    std::size_t at = signed_ ? 1 : 0;
    std::size_t point = std::string_view::npos;
    std::uint64_t value = 0;
    unsigned digits = 0;
    for (; at < bytes.size(); ++at) {
        const auto digit = static_cast<unsigned char>(static_cast<unsigned char>(bytes[at]) - '0');
        if (digit <= 9) {
            value = value * 10 + digit;
            ++digits;
        } else if (bytes[at] == '.' && point == std::string_view::npos) {
            point = at;
        } else {
            break;
        }
    }
    if (at == bytes.size() || !isWhiteSpace(bytes[at]) || digits == 0 || digits > kMostDigits) {
        return false;
    }
    std::uint64_t fraction = point == std::string_view::npos ? 0 : at - point - 1;
    // Trailing zeros are rare: looked for only after a zero.
    if (fraction > 0 && bytes[at - 1] == '0') {
        for (; fraction > 0 && value % 10 == 0; --fraction) {
            value /= 10;
        }
    }
    word = {bytes[0] == '-', value, fraction, at};
    return true;
}

// Values stored at first, and asked of the block parse at most at a time: a whole fill of
// the reader's buffer, a good part of a mapped window.
constexpr std::size_t kFirstCapacity = std::size_t{1} << 16U;
constexpr std::size_t kBlockWant = std::size_t{1} << 18U;
// The storage is mapped in whole pages of 4 KiB (or a divisor of the system's page).
constexpr std::size_t kValuesAPage = 4096 / sizeof(std::int32_t);
// Values parsed between two releases of the text already read.
constexpr std::size_t kReleaseEvery = std::size_t{1} << 18U;

}  // namespace

DecimalSeriesReader::~DecimalSeriesReader() {
    if (values_ != nullptr && grow_ == nullptr) {
        munmap(values_, capacity_ * sizeof(std::int32_t));
    }
}

SeriesOutcome DecimalSeriesReader::readAll() {
    if (!blockParseChosen_) {
        // As for the integers, the plain block parse is there for the tests.
        const DecimalParser& active = activeDecimalParser();
        useBlockParse(active.variant == BlockVariant::plain ? nullptr : active.parse);
    }
    SeriesOutcome outcome = SeriesOutcome::complete;
    for (;;) {
        readBlocks();
        if (readWord(outcome) != Step::stored) {
            return outcome;
        }
    }
}

bool DecimalSeriesReader::reserve(std::size_t wanted) {
    if (capacity_ - count_ >= wanted) {
        return true;
    }
    std::size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
    while (capacity - count_ < wanted) {
        capacity *= 2;
    }
    // Never more than the limit allows, nor less than asked; whole pages.
    const auto pages = [](std::size_t values) {
        return (values + kValuesAPage - 1) / kValuesAPage * kValuesAPage;
    };
    capacity = pages(std::max(std::min(capacity, limit_), count_ + wanted));
    // Where doubling asks for more than there is, as much as is wanted may still be had.
    return growTo(capacity) ||
           (capacity > pages(count_ + wanted) && growTo(pages(count_ + wanted)));
}

bool DecimalSeriesReader::growTo(std::size_t capacity) {
    if (grow_ != nullptr) {
        std::int32_t* const values = grow_(growContext_, capacity);
        if (values == nullptr) {
            return false;
        }
        values_ = values;
        capacity_ = capacity;
        return true;
    }
    const std::size_t bytes = capacity * sizeof(std::int32_t);
    // Mapped memory grows by moving its pages, not by copying what they hold.
    void* const grown =
        values_ == nullptr
            ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
            : mremap(values_, capacity_ * sizeof(std::int32_t), bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
        return false;
    }
    values_ = static_cast<std::int32_t*>(grown);
    capacity_ = capacity;
    return true;
}

void DecimalSeriesReader::readBlocks() {
    if (blockParse_ == nullptr || scale_ > kMostBlockScale) {
        return;
    }
    for (;;) {
        const NumberReader::BlockRoom room = input_.blockRoom();
        const std::size_t wanted = std::min(limit_ - count_, kBlockWant);
        if (room.next == room.end || wanted == 0 || !reserve(wanted)) {
            return;
        }
        if (prepare_ != nullptr) {
            prepare_(growContext_, values_ + count_, wanted);
        }
        const BlockParse parsed =
            blockParse_(room.next, room.end, values_ + count_, static_cast<std::int32_t>(wanted),
                        static_cast<unsigned>(scale_));
        const auto stored = static_cast<std::size_t>(parsed.stored);
        count_ += stored;
        input_.resumeAt(parsed.stop);
        // A mapped input then holds no memory for the text behind.
        sinceRelease_ += stored;
        if (sinceRelease_ >= kReleaseEvery) {
            input_.releaseRead();
            sinceRelease_ = 0;
        }
        if (stored < wanted) {
            return;
        }
    }
}

DecimalSeriesReader::Step DecimalSeriesReader::readWord(SeriesOutcome& outcome) {
    int c = input_.nextByte();
    while (c >= 0 && isWhiteSpace(c)) {
        input_.takeByte();
        c = input_.nextByte();
    }
    if (c == NumberReader::kEndOfInput) {
        outcome = SeriesOutcome::complete;
        return Step::ended;
    }
    if (c == NumberReader::kSourceFailed) {
        outcome = SeriesOutcome::error;
        return Step::stopped;
    }
    wordOffset_ = input_.consumed();
    wordLength_ = 0;
    // Most words are read in one loop over the current fill; the word is kept for a message
    // only when its value is refused.
    PlainWord plain{};
    if (c != 0xEF && readPlainWord(input_.buffered(), plain)) {
        const std::string_view buffered = input_.buffered();
        input_.resumeAt(buffered.data() + plain.length);
        const Step step = store(plain.negative, plain.digits, plain.fraction, outcome);
        if (step != Step::stored) {
            std::copy_n(buffered.begin(), std::min(plain.length, kKeptWord), word_);
            wordLength_ = plain.length;
        }
        return step;
    }
    scanner_.reset();
    if (wordOffset_ == 0 && c == 0xEF) {
        // A byte-order mark, as an editor may write first, is no part of the first word.
        constexpr int kMark[] = {0xEF, 0xBB, 0xBF};
        std::size_t matched = 0;
        while (matched < std::size(kMark) && c == kMark[matched]) {
            keep(c);
            input_.takeByte();
            c = input_.nextByte();
            ++matched;
        }
        if (matched == std::size(kMark)) {
            if (c < 0 || isWhiteSpace(c)) {
                return readWord(outcome);
            }
            wordOffset_ = matched;
            wordLength_ = 0;
        } else {
            scanner_.take(static_cast<char>(kMark[0]));  // the word is none
        }
    }
    while (c >= 0 && !isWhiteSpace(c)) {
        keep(c);
        // A word that is no number is read only as far as a message shows it.
        if (!scanner_.take(static_cast<char>(c)) && wordLength_ > kKeptWord) {
            break;
        }
        input_.takeByte();
        c = input_.nextByte();
    }
    if (c == NumberReader::kSourceFailed) {
        outcome = SeriesOutcome::error;
        return Step::stopped;
    }
    if (!scanner_.complete()) {
        outcome = SeriesOutcome::notANumber;
        return Step::stopped;
    }
    return store(scanner_.negative(), scanner_.digits(), scanner_.fractionDigits(), outcome);
}

DecimalSeriesReader::Step DecimalSeriesReader::store(bool negative, std::uint64_t digits,
                                                     std::uint64_t fraction,
                                                     SeriesOutcome& outcome) {
    neededScale_ = std::max(scale_, fraction);
    const std::uint64_t magnitude = scaledMagnitude(digits, neededScale_ - fraction);
    if (magnitude > static_cast<std::uint64_t>(kSeriesBand)) {
        outcome = SeriesOutcome::outsideBand;
        return Step::stopped;
    }
    if (count_ == limit_) {
        outcome = SeriesOutcome::tooMany;
        return Step::stopped;
    }
    if (neededScale_ > scale_ && !rescale(neededScale_)) {
        outcome = SeriesOutcome::pushedOut;
        return Step::stopped;
    }
    if (count_ == capacity_ && !reserve(1)) {
        outcome = SeriesOutcome::outOfMemory;
        return Step::stopped;
    }
    const auto value = static_cast<std::int32_t>(magnitude);
    values_[count_++] = negative ? -value : value;
    return Step::stored;
}

bool DecimalSeriesReader::rescale(std::uint64_t scale) {
    const std::uint64_t shift = scale - scale_;
    // Every stored value is within the band: one that stays within it once multiplied is at
    // most this.
    const std::int64_t bound = shift > kLargestShift ? 0 : kLargestBefore[shift];
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        largest = std::max(largest, std::abs(static_cast<std::int64_t>(values_[i])));
    }
    if (largest > bound) {
        for (std::size_t i = 0; i < count_; ++i) {
            if (std::abs(static_cast<std::int64_t>(values_[i])) > bound) {
                earlierPosition_ = i + 1;
                earlierValue_ = values_[i];
                earlierScale_ = scale_;
                return false;
            }
        }
    }
    if (largest != 0) {
        const auto factor = static_cast<std::int32_t>(kPowersOfTen[shift]);
        for (std::size_t i = 0; i < count_; ++i) {
            values_[i] *= factor;
        }
    }
    scale_ = scale;
    return true;
}

}  // namespace stable_stretch
