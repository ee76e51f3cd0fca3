// The decimal series reader, with every decimal block parse this processor runs and with none,
// against a reference that reads the same bytes as digit strings:
// long series at every scale, pieces at every block and fill edge, the refusals and where
// they stand, and a source that fails.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "reader/decimal_parse_dispatch.hpp"
#include "reader/decimal_series_reader.hpp"
#include "support/decimal_comparison.hpp"
#include "support/decimal_writer.hpp"

namespace stable_stretch::testing {
namespace {

// The block parses to try: none (one word at a time), then every variant the processor runs.
std::vector<DecimalParseFunction> parses() {
    std::vector<DecimalParseFunction> all = {nullptr};
    for (const DecimalParser* parser : supportedDecimalParsers()) {
        all.push_back(parser->parse);
    }
    return all;
}

std::string parseName(DecimalParseFunction parse) {
    for (const DecimalParser* parser : supportedDecimalParsers()) {
        if (parser->parse == parse) {
            return parser->name;
        }
    }
    return "none";
}

// Buffer sizes: too small for any block parse, just over the padding it needs, a few
// blocks, the program's own.
constexpr std::size_t kBufferSizes[] = {1, 17, 65, 81, 100, 129, 200, 257, 1000, 65536};

// Words that are no number, or numbers the reading must get right at an edge.
std::vector<std::string> edgePieces() {
    std::vector<std::string> pieces = {"7",
                                       "-7",
                                       "+7",
                                       ".5",
                                       "5.",
                                       "-.5",
                                       "+5.",
                                       "0.05",
                                       "2.50",
                                       "-0",
                                       "-0.0",
                                       "1000000000",
                                       "-1000000000",
                                       "1000000001",
                                       "100000000.01",
                                       "0.000000000001",
                                       "1.2.3",
                                       "--5",
                                       "+-5",
                                       "5-3",
                                       "-",
                                       "+",
                                       ".",
                                       "-.",
                                       "1e5",
                                       "1,5",
                                       "x",
                                       "5x",
                                       "\xA0",
                                       std::string("\xEF\xBB\xBF") + "5",
                                       std::string("9\0009", 3),
                                       "12345678901234567890"};
    pieces.push_back(std::string(20, '0') + "3.25");
    pieces.push_back("-" + std::string(30, '0') + "1");
    pieces.push_back("1." + std::string(15, '0'));
    pieces.push_back(std::string(60, 'y'));
    return pieces;
}

// Whether `how` reads `stream` as the reference does, with every parse.
void expectAgreement(const std::string& stream, SeriesReading how, const std::string& where) {
    for (const DecimalParseFunction parse : parses()) {
        how.parse = parse;
        ASSERT_EQ(compareSeries(stream, how), "") << parseName(parse) << " " << where;
    }
}

// Long series at each scale from 0 to 13: the values mostly with the scale's fraction (as
// a logger writes them), else any shorter one, so that the scale grows at the first long
// one and what was stored is rescaled; some end in a word that is no number.
TEST(DecimalSeriesReaderTest, ReadsLongSeriesAtEveryScaleAsTheReferenceDoes) {
    std::mt19937 random(2137);
    DecimalWriter writer(random);
    for (int round = 0; round < 400; ++round) {
        const auto scale = static_cast<unsigned>(round % 14);
        const bool uniform = writer.pick(2) == 0;
        std::string stream;
        const std::size_t count = 1 + writer.pick(3000);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned fraction = uniform || writer.pick(3) == 0
                                          ? scale
                                          : static_cast<unsigned>(writer.pick(scale + 1));
            stream += writer.value(fraction, scale, true) + writer.white();
        }
        if (writer.pick(4) == 0) {
            stream += writer.pick(2) == 0 ? "x 5" : "1.2.";
        }
        SeriesReading how;
        how.bufferSize = kBufferSizes[writer.pick(std::size(kBufferSizes))];
        how.piece = writer.pick(4) == 0 ? 1 + writer.pick(100) : 0;
        if (writer.pick(3) == 0) {
            how.lend = true;
            how.lendBefore = 16 * writer.pick(3);
            how.lendAfter = 60 + 4 * writer.pick(3);
        }
        if (writer.pick(8) == 0) {
            how.limit = writer.pick(count + 1);
        }
        expectAgreement(stream, how, "round " + std::to_string(round));
    }
}

// Each edge piece at offsets 0 to 140 from the start (so on both sides of the first and
// second block edges) among values at one scale, with short buffers putting the ends of
// fills there too, copied into the buffer or lent in place.
TEST(DecimalSeriesReaderTest, ReadsPiecesAtEveryBlockAndFillEdgeAsTheReferenceDoes) {
    std::mt19937 random(4004);
    DecimalWriter writer(random);
    const std::vector<std::string> pieces = edgePieces();
    for (std::size_t offset = 0; offset <= 140; ++offset) {
        for (const std::string& piece : pieces) {
            const auto scale = static_cast<unsigned>(writer.pick(4));
            std::string stream;
            while (stream.size() < offset) {
                stream += writer.value(scale, scale, false) + writer.white();
            }
            stream.resize(offset, ' ');
            stream += " " + piece + writer.white();
            while (stream.size() < offset + 300) {
                stream += writer.value(scale, scale, false) + writer.white();
            }
            SeriesReading how;
            how.bufferSize = kBufferSizes[writer.pick(std::size(kBufferSizes))];
            how.piece = writer.pick(4) == 0 ? 1 + writer.pick(100) : 0;
            if (writer.pick(3) == 0) {
                how.lend = true;
                how.lendBefore = 8 * writer.pick(4);
                how.lendAfter = 60 + 4 * writer.pick(4);
            }
            expectAgreement(stream, how, "offset " + std::to_string(offset));
        }
    }
}

// The reading by hand: values, scale and the refusals with where they stand, so that the
// reference is checked too.
TEST(DecimalSeriesReaderTest, ReadsAndRefusesAsWrittenByHand) {
    struct Case {
        std::string stream;
        SeriesOutcome outcome;
        std::vector<std::int32_t> values;
        std::uint64_t scale;
        std::uint64_t wordOffset = 0;
        std::string word = {};
        std::uint64_t neededScale = 0;
        std::size_t earlierPosition = 0;
        std::int32_t earlierValue = 0;
    };
    const Case cases[] = {
        {"1 2.5 -3.25", SeriesOutcome::complete, {100, 250, -325}, 2},
        // Trailing zeros count for nothing.
        {"21.50 21.40", SeriesOutcome::complete, {215, 214}, 1},
        {"2.000 0.0", SeriesOutcome::complete, {2, 0}, 0},
        {".5 5. +3 -0 -.5 +.25", SeriesOutcome::complete, {50, 500, 300, 0, -50, 25}, 2},
        {"0.0000000001 -0.0000000002", SeriesOutcome::complete, {1, -2}, 10},
        {"1000000000 -1000000000", SeriesOutcome::complete, {1000000000, -1000000000}, 0},
        {"000000000000000000000000001.5", SeriesOutcome::complete, {15}, 1},
        {"\xEF\xBB\xBF"
         "1\r\n2\r\n",
         SeriesOutcome::complete,
         {1, 2},
         0},
        {"\xEF\xBB\xBF\n7", SeriesOutcome::complete, {7}, 0},
        {"", SeriesOutcome::complete, {}, 0},
        {" \n\t\r\v\f", SeriesOutcome::complete, {}, 0},
        {"\xEF\xBB\xBF", SeriesOutcome::complete, {}, 0},
        {"timestamp 1", SeriesOutcome::notANumber, {}, 0, 0, "timestamp"},
        {"1.5\n2,5", SeriesOutcome::notANumber, {15}, 1, 4, "2,5"},
        {"1 1e5", SeriesOutcome::notANumber, {1}, 0, 2, "1e5"},
        {"1 1.2.3", SeriesOutcome::notANumber, {1}, 0, 2, "1.2.3"},
        {"1 . 2", SeriesOutcome::notANumber, {1}, 0, 2, "."},
        {"1 - 2", SeriesOutcome::notANumber, {1}, 0, 2, "-"},
        {"1 -.", SeriesOutcome::notANumber, {1}, 0, 2, "-."},
        {"1 +-2", SeriesOutcome::notANumber, {1}, 0, 2, "+-2"},
        {"1 5-", SeriesOutcome::notANumber, {1}, 0, 2, "5-"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", SeriesOutcome::notANumber, {}, 0, 3, "\xEF\xBB\xBF"},
        {"\xEF\xBB"
         "5",
         SeriesOutcome::notANumber,
         {},
         0,
         0,
         "\xEF\xBB"
         "5"},
        {"1 \xEF\xBB\xBF"
         "2",
         SeriesOutcome::notANumber,
         {1},
         0,
         2,
         "\xEF\xBB\xBF"
         "2"},
        {"1000000001", SeriesOutcome::outsideBand, {}, 0, 0, "1000000001"},
        {"1 100000000.01", SeriesOutcome::outsideBand, {1}, 0, 2, "100000000.01", 2},
        {"0.5 100000001", SeriesOutcome::outsideBand, {5}, 1, 4, "100000001", 1},
        {"1 0.00000000001", SeriesOutcome::pushedOut, {1}, 0, 2, "0.00000000001", 11, 1, 1},
        {"0 0 -200000 0.0001",
         SeriesOutcome::pushedOut,
         {0, 0, -200000},
         0,
         12,
         "0.0001",
         4,
         3,
         -200000},
        {"-100000 0.0001", SeriesOutcome::complete, {-1000000000, 1}, 4},
        {"0 0.00000000000000000000001", SeriesOutcome::complete, {0, 1}, 23},
    };
    for (const Case& c : cases) {
        const SeriesResult expected = expectedSeries(c.stream, 1000);
        const std::string where = std::string("\"").append(visibleBytes(c.stream)) + "\"";
        EXPECT_EQ(expected.outcome, c.outcome) << where;
        EXPECT_EQ(expected.values, c.values) << where;
        EXPECT_EQ(expected.scale, c.scale) << where;
        if (c.outcome != SeriesOutcome::complete) {
            EXPECT_EQ(expected.wordOffset, c.wordOffset) << where;
            EXPECT_EQ(expected.word, c.word) << where;
        }
        if (c.outcome == SeriesOutcome::outsideBand || c.outcome == SeriesOutcome::pushedOut) {
            EXPECT_EQ(expected.neededScale, c.neededScale) << where;
        }
        if (c.outcome == SeriesOutcome::pushedOut) {
            EXPECT_EQ(expected.earlierPosition, c.earlierPosition) << where;
            EXPECT_EQ(expected.earlierValue, c.earlierValue) << where;
        }
        for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{65536}}) {
            SeriesReading how;
            how.bufferSize = bufferSize;
            expectAgreement(c.stream, how, where);
        }
    }
}

// A series written with more digits after the point than it needs, as a fixed format
// writes readings of a coarser instrument: every fraction longer than the scale, its extra
// digits zeros, now and then one that is not, which the scale then grows for.
TEST(DecimalSeriesReaderTest, ReadsFractionsWrittenLongerThanTheScale) {
    std::mt19937 random(1010);
    DecimalWriter writer(random);
    for (int round = 0; round < 100; ++round) {
        const auto scale = static_cast<unsigned>(writer.pick(6));
        const std::size_t extra = 1 + writer.pick(4);
        std::string stream;
        for (std::size_t i = 0; i < 3000; ++i) {
            std::string value = writer.value(scale, scale, false);
            if (value.find('.') == std::string::npos) {
                value += '.';
            }
            value.append(extra, '0');
            if (writer.pick(1000) == 0) {
                value.back() = '7';
            }
            stream += value + writer.white();
        }
        SeriesReading how;
        how.bufferSize = kBufferSizes[writer.pick(std::size(kBufferSizes))];
        expectAgreement(stream, how, "round " + std::to_string(round));
    }
}

// Batches of eight whose points lie just within, at or just past the span a layer reads
// them in at once (55 bytes from the first point to the last for eight bytes a number), the
// first number's integer part as long as it may be or longer, at each scale a short batch
// allows and one more.
TEST(DecimalSeriesReaderTest, ReadsBatchesAtTheEdgesOfTheirSpan) {
    for (unsigned scale = 0; scale <= 6; ++scale) {
        const std::string fraction =
            scale == 0 ? std::string() : std::string(".").append(scale, '3');
        for (std::size_t span = 48; span <= 60; ++span) {
            for (std::size_t whole = 1; whole <= 9 - scale; ++whole) {
                // The first number, then seven of one digit, each point (or the white space
                // after a number without one) one byte past where the number starts, spread
                // evenly over the span.
                const std::string batch = std::string("-").append(whole, '9') + fraction;
                const std::size_t firstPoint = 1 + whole;
                std::string rest;
                for (std::size_t i = 1; i < 8; ++i) {
                    const std::size_t start = firstPoint + span * i / 7 - 1;
                    const std::size_t at = batch.size() + rest.size();
                    rest.append(start > at ? start - at : 1, ' ');
                    rest += std::to_string(i) + fraction;
                }
                rest += '\n';
                // One number read the careful way, 16 bytes in, sets the scale, so that the
                // block parse's batches begin with the long number.
                std::string stream = std::string(20, ' ').append("0") + fraction + "\n";
                for (int repeat = 0; repeat < 40; ++repeat) {
                    stream += batch + rest;
                }
                SeriesReading how;
                expectAgreement(stream, how,
                                "scale " + std::to_string(scale) + ", span " +
                                    std::to_string(span) + ", " + std::to_string(whole) +
                                    " integer digits");
            }
        }
    }
}

// Past the limit, the next number is refused where it stands; a word that is none before it
// is refused as that.
TEST(DecimalSeriesReaderTest, RefusesTheNumberPastTheLimit) {
    std::string stream;
    for (int i = 0; i < 3000; ++i) {
        stream += std::to_string(i % 100) + ".25\n";
    }
    constexpr std::size_t kLimits[] = {0, 1, 7, 255, 256, 257, 2999, 3000, 3001};
    for (const std::size_t limit : kLimits) {
        SeriesReading how;
        how.limit = limit;
        expectAgreement(stream, how, "limit " + std::to_string(limit));
        expectAgreement(stream + "oops", how, "limit " + std::to_string(limit) + " then a word");
    }
}

// A digit run of any length is read to its end in the reader's fixed memory: leading zeros
// change nothing, and a number that long is kept for its message only in part.
TEST(DecimalSeriesReaderTest, ReadsDigitRunsOfAnyLength) {
    const std::string zeros(1000000, '0');
    SeriesReading how;
    how.bufferSize = 4096;
    expectAgreement("1 " + zeros + "7.5 2", how, "leading zeros");
    expectAgreement("1 0." + zeros + " 2", how, "trailing zeros");
    expectAgreement("1 5" + zeros + " 2", how, "a long number");
    const SeriesResult result = readSeriesWith("1 5" + zeros + " 2", how);
    EXPECT_EQ(result.outcome, SeriesOutcome::outsideBand);
    EXPECT_EQ(result.wordLength, zeros.size() + 1);
    EXPECT_EQ(result.word, "5" + zeros.substr(0, DecimalSeriesReader::kKeptWord - 1));
}

// A source that fails stops the reading there with its errno, wherever it falls.
TEST(DecimalSeriesReaderTest, StopsWhereTheSourceFails) {
    std::string stream;
    for (int i = 0; i < 2000; ++i) {
        stream.append("-").append(std::to_string(i)).append(".5 ");
    }
    constexpr std::size_t kFailures[] = {0, 1, 3, 64, 4095, 4096, 5000};
    for (const std::size_t failAt : kFailures) {
        for (const DecimalParseFunction parse : parses()) {
            std::vector<char> buffer(1024);
            StringSource source{stream, 0, failAt};
            NumberReader input(buffer.data(), buffer.size(), &StringSource::deliver, &source);
            DecimalSeriesReader reader(input, 100000);
            reader.useBlockParse(parse);
            EXPECT_EQ(reader.readAll(), SeriesOutcome::error) << failAt << " " << parseName(parse);
            EXPECT_EQ(input.error(), EIO);
            // Only whole numbers before the failure are stored.
            const std::size_t whole = stream.rfind(' ', failAt == 0 ? 0 : failAt - 1);
            const std::size_t expected =
                failAt == 0 || whole == std::string::npos
                    ? 0
                    : expectedSeries(stream.substr(0, whole), 100000).values.size();
            EXPECT_EQ(reader.count(), expected) << failAt << " " << parseName(parse);
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
