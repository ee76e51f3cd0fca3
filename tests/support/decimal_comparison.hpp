#pragma once
// The decimal series reader against a reference that reads the same bytes another way: words
// split at C's white space, each split at its point into digit strings, values scaled by
// arithmetic on those strings; every field of the outcome compared. O(length) reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/decimal_series_reader.hpp"
#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {

// What reading a series came to: the outcome, what was stored and at which scale, and the
// word the reading stopped on with what the messages about it need.
struct SeriesResult {
    SeriesOutcome outcome = SeriesOutcome::complete;
    std::vector<std::int32_t> values;
    std::uint64_t scale = 0;
    std::uint64_t wordOffset = 0;
    std::string word;
    bool wordCut = false;
    std::uint64_t wordLength = 0;  // compared for a word that is a number
    std::size_t position = 0;
    std::uint64_t neededScale = 0;
    std::size_t earlierPosition = 0;
    std::int32_t earlierValue = 0;
    std::uint64_t earlierScale = 0;
};

inline const char* seriesOutcomeName(SeriesOutcome outcome) {
    switch (outcome) {
        case SeriesOutcome::complete:
            return "complete";
        case SeriesOutcome::notANumber:
            return "not a number";
        case SeriesOutcome::outsideBand:
            return "outside the band";
        case SeriesOutcome::pushedOut:
            return "pushed out";
        case SeriesOutcome::tooMany:
            return "too many";
        case SeriesOutcome::error:
            return "error";
        case SeriesOutcome::outOfMemory:
            return "out of memory";
    }
    return "?";
}

// Whether `word` is [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+): split at its one point, each side
// all digits, one side not empty.
inline bool matchesDecimal(std::string_view word) {
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        word.remove_prefix(1);
    }
    const std::size_t point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : word.substr(point + 1);
    const auto allDigits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return allDigits(whole) && allDigits(fraction) && (!whole.empty() || !fraction.empty());
}

// The reference: reads `bytes` as the series form defines it, at most `limit` values.
inline SeriesResult expectedSeries(std::string_view bytes, std::size_t limit) {
    constexpr std::string_view kWhite = " \t\n\v\f\r";
    constexpr std::int64_t kBand = 1000000000;
    SeriesResult result;
    std::vector<std::int64_t> stored;
    std::size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const auto stop = [&](SeriesOutcome outcome, std::size_t wordAt, std::size_t wordEnd) {
        result.outcome = outcome;
        result.wordOffset = wordAt;
        result.word = std::string(bytes.substr(
            wordAt, std::min<std::size_t>(wordEnd - wordAt, DecimalSeriesReader::kKeptWord)));
        result.wordCut = wordEnd - wordAt > DecimalSeriesReader::kKeptWord;
        result.wordLength = wordEnd - wordAt;
        result.position = stored.size() + 1;
        result.values.assign(stored.begin(), stored.end());
        return result;
    };
    for (;;) {
        at = std::min(bytes.size(), bytes.find_first_not_of(kWhite, at));
        if (at == bytes.size()) {
            result.values.assign(stored.begin(), stored.end());
            return result;
        }
        const std::size_t wordEnd = std::min(bytes.size(), bytes.find_first_of(kWhite, at));
        const std::string word(bytes.substr(at, wordEnd - at));
        if (!matchesDecimal(word)) {
            return stop(SeriesOutcome::notANumber, at, wordEnd);
        }
        const bool negative = word[0] == '-';
        const std::size_t digitsAt = word[0] == '-' || word[0] == '+' ? 1 : 0;
        const std::size_t point = std::min(word.size(), word.find('.'));
        std::string whole = word.substr(digitsAt, point - digitsAt);
        std::string fraction = point < word.size() ? word.substr(point + 1) : "";
        fraction.erase(fraction.find_last_not_of('0') + 1);
        const std::uint64_t scale = std::max<std::uint64_t>(result.scale, fraction.size());
        result.neededScale = scale;
        // The scaled magnitude's digits, leading zeros dropped: within the band has at most
        // ten and is at most 10^9.
        std::string digits = whole + fraction + std::string(scale - fraction.size(), '0');
        digits.erase(0, std::min(digits.size(), digits.find_first_not_of('0')));
        if (digits.size() > 10 || (!digits.empty() && std::stoll(digits) > kBand)) {
            return stop(SeriesOutcome::outsideBand, at, wordEnd);
        }
        if (stored.size() == limit) {
            return stop(SeriesOutcome::tooMany, at, wordEnd);
        }
        // What was stored, rescaled; all of it, or none when some value leaves the band.
        std::vector<std::int64_t> rescaled;
        if (scale > result.scale) {
            rescaled = stored;
        }
        for (std::size_t i = 0; i < rescaled.size(); ++i) {
            for (std::uint64_t k = result.scale;
                 k < scale && rescaled[i] != 0 && rescaled[i] >= -kBand && rescaled[i] <= kBand;
                 ++k) {
                rescaled[i] *= 10;
            }
            if (rescaled[i] < -kBand || rescaled[i] > kBand) {
                result.earlierPosition = i + 1;
                result.earlierValue = static_cast<std::int32_t>(stored[i]);
                result.earlierScale = result.scale;
                return stop(SeriesOutcome::pushedOut, at, wordEnd);
            }
        }
        if (scale > result.scale) {
            stored.swap(rescaled);
        }
        result.scale = scale;
        const std::int64_t magnitude = digits.empty() ? 0 : std::stoll(digits);
        stored.push_back(negative ? -magnitude : magnitude);
        at = wordEnd;
    }
}

// How the reader is given the bytes: its buffer's size, the pieces a copying source hands
// over (0: whole fills), whether they are lent instead and with how much around them, the
// block parse (nullptr: none), and the most values it takes.
struct SeriesReading {
    std::size_t bufferSize = 65536;
    std::size_t piece = 0;
    bool lend = false;
    std::size_t lendBefore = 0;
    std::size_t lendAfter = 0;
    DecimalParseFunction parse = nullptr;
    std::size_t limit = 1U << 30U;
};

inline SeriesResult readSeriesWith(std::string_view bytes, const SeriesReading& how) {
    std::vector<char> buffer(how.bufferSize);
    StringSource source{bytes, how.piece};
    NumberReader input(buffer.data(), buffer.size(), &StringSource::deliver, &source);
    StringLender lender;
    lender.text = bytes;
    lender.pieces = {how.piece != 0 ? how.piece : how.bufferSize};
    lender.before = how.lendBefore;
    lender.after = how.lendAfter;
    if (how.lend) {
        input.lendFrom(&StringLender::lend, &lender);
    }
    DecimalSeriesReader reader(input, how.limit);
    reader.useBlockParse(how.parse);
    SeriesResult result;
    result.outcome = reader.readAll();
    result.values.assign(reader.values(), reader.values() + reader.count());
    result.scale = reader.scale();
    if (result.outcome != SeriesOutcome::complete) {
        result.wordOffset = reader.wordOffset();
        result.word = std::string(reader.word());
        result.wordCut = reader.wordCut();
        result.wordLength = reader.wordLength();
        result.position = reader.position();
        result.neededScale = reader.neededScale();
        result.earlierPosition = reader.earlierPosition();
        result.earlierValue = reader.earlierValue();
        result.earlierScale = reader.earlierScale();
    }
    return result;
}

inline std::string describeSeries(const SeriesResult& result) {
    std::string text = std::string(seriesOutcomeName(result.outcome)) + ", " +
                       std::to_string(result.values.size()) + " values at scale " +
                       std::to_string(result.scale);
    if (result.outcome != SeriesOutcome::complete) {
        text +=
            ", word \"" + visibleBytes(result.word) + "\"" + (result.wordCut ? "..." : "") +
            " of " + std::to_string(result.wordLength) + " at " +
            std::to_string(result.wordOffset) + ", position " + std::to_string(result.position) +
            ", needed scale " + std::to_string(result.neededScale) + ", earlier " +
            std::to_string(result.earlierValue) + " at " + std::to_string(result.earlierPosition) +
            " scale " + std::to_string(result.earlierScale);
    }
    return text;
}

// "" when the reader, read as `how` says, comes to what the reference does; else both.
inline std::string compareSeries(std::string_view bytes, const SeriesReading& how) {
    const SeriesResult expected = expectedSeries(bytes, how.limit);
    const SeriesResult got = readSeriesWith(bytes, how);
    bool agree = got.outcome == expected.outcome && got.values == expected.values &&
                 got.scale == expected.scale;
    if (agree && expected.outcome != SeriesOutcome::complete) {
        agree = got.wordOffset == expected.wordOffset && got.word == expected.word &&
                got.wordCut == expected.wordCut && got.position == expected.position;
    }
    if (agree && (expected.outcome == SeriesOutcome::outsideBand ||
                  expected.outcome == SeriesOutcome::pushedOut)) {
        agree = got.neededScale == expected.neededScale && got.wordLength == expected.wordLength;
    }
    if (agree && expected.outcome == SeriesOutcome::pushedOut) {
        agree = got.earlierPosition == expected.earlierPosition &&
                got.earlierValue == expected.earlierValue &&
                got.earlierScale == expected.earlierScale;
    }
    if (agree) {
        return "";
    }
    std::size_t firstDifferent = 0;
    while (firstDifferent < got.values.size() && firstDifferent < expected.values.size() &&
           got.values[firstDifferent] == expected.values[firstDifferent]) {
        ++firstDifferent;
    }
    return "buffer " + std::to_string(how.bufferSize) + ", piece " + std::to_string(how.piece) +
           (how.lend ? ", lent with " + std::to_string(how.lendBefore) + " and " +
                           std::to_string(how.lendAfter) + " around"
                     : std::string()) +
           (how.parse != nullptr ? ", block parse" : ", no block parse") + ", limit " +
           std::to_string(how.limit) + ": expected " + describeSeries(expected) + "; got " +
           describeSeries(got) + "; values agree up to " + std::to_string(firstDifferent) +
           "; stream \"" + visibleBytes(bytes) + "\"";
}

}  // namespace stable_stretch::testing
