// The sequence of a mapped input read on several threads at once, against the same input read
// by one thread: answers, messages and failure the same at 2, 3 and 8 threads, on texts cut
// into many small pieces, clean and broken at every kind of place a piece can be broken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/batch_io.hpp"
#include "driver/parallel_sequence_read.hpp"
#include "support/driver_run.hpp"

namespace stable_stretch::testing {
namespace {

// Pieces of 2 KiB, cuts looked for 256 bytes on, from 16 KiB of text and 1024 values on:
// a text of some hundreds of KiB is read in many regions of many pieces.
constexpr std::uint64_t kPiece = 2048;
constexpr std::uint64_t kScan = 256;
constexpr std::uint64_t kLeast = 16384;
constexpr std::size_t kBuffer = std::size_t{64} << 10U;

class ParallelReadThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = parallelReadSizes();
        setParallelReadSizes({kLeast, kPiece, kScan});
    }
    void TearDown() override {
        setParallelReadSizes(saved_);
        setThreads(1);
    }

private:
    ParallelReadSizes saved_{};
};

// The input read from a mapped file at `threads`, and the values read on several threads.
struct Outcome {
    DriverRun run;
    std::int64_t inParallel;
};

Outcome runAt(const std::string& input, int threads) {
    setThreads(threads);
    DriverRun run = runOnFile(input, kBuffer, 0);
    return {run, valuesReadInParallel()};
}

// The runs at 2, 3 and 8 threads against the run at one; the values they read on several
// threads, the least of the three.
std::int64_t expectSameAtEveryThreadCount(const std::string& input, const std::string& what) {
    const Outcome one = runAt(input, 1);
    EXPECT_EQ(one.inParallel, 0) << what;
    std::int64_t least = -1;
    for (const int threads : {2, 3, 8}) {
        const Outcome many = runAt(input, threads);
        EXPECT_EQ(many.run.inputFailed, one.run.inputFailed)
            << what << ", " << threads << " threads";
        EXPECT_EQ(many.run.messages, one.run.messages) << what << ", " << threads << " threads";
        EXPECT_EQ(many.run.answers, one.run.answers) << what << ", " << threads << " threads";
        least = least < 0 ? many.inParallel : std::min(least, many.inParallel);
    }
    return least;
}

// How the values are written: what goes between them, and now and then a plus sign or
// leading zeros before one.
struct Style {
    const char* name;
    std::vector<std::string_view> between;
    int plusEvery;   // 0: never
    int zerosEvery;  // 0: never
};

const Style kStyles[] = {
    {"spaces and line ends", {" ", " ", " ", "\n"}, 0, 0},
    {"CRLF line ends", {"\r\n"}, 0, 0},
    {"every white space", {" ", "\t", "\n", "\v", "\f", "\r", "\r\n", " \t "}, 0, 0},
    {"plus and minus signs", {" ", "\n"}, 3, 0},
    {"leading zeros, some past 15 digits", {" "}, 0, 5},
    {"runs of white space longer than a piece", {" ", " ", "\n", std::string_view()}, 0, 0},
};

constexpr std::size_t kSmallTail = 16;

struct Text {
    std::string body;   // the values and what lies between them
    std::size_t count;  // values written
};

// `smallAt`: indices whose values are small, as a query count read there is.
Text writeValues(const Style& style, std::size_t count, std::mt19937& random,
                 const std::vector<std::size_t>& smallAt = {}) {
    std::uniform_int_distribution<std::int32_t> band(-1000000000, 1000000000);
    std::uniform_int_distribution<std::int32_t> small(-999, 999);
    Text text{std::string(), count};
    for (std::size_t i = 0; i < count; ++i) {
        // The last values small: a broken token that adds or takes a value moves one of them
        // to where the query count is read, which then stays small.
        std::int32_t value = random() % 2 == 0 ? band(random) : small(random);
        if (i + kSmallTail >= count ||
            std::find(smallAt.begin(), smallAt.end(), i) != smallAt.end()) {
            value = static_cast<std::int32_t>(random() % 40);
        }
        if (style.plusEvery > 0 && random() % static_cast<unsigned>(style.plusEvery) == 0 &&
            value >= 0) {
            text.body += '+';
        }
        if (style.zerosEvery > 0 && random() % static_cast<unsigned>(style.zerosEvery) == 0) {
            if (value < 0) {
                text.body += '-';
            }
            text.body.append(1 + random() % 24, '0');
            text.body += std::to_string(value < 0 ? -static_cast<std::int64_t>(value) : value);
        } else {
            text.body += std::to_string(value);
        }
        const std::string_view between = style.between[random() % style.between.size()];
        if (between.empty() && random() % 16 != 0) {
            text.body += ' ';
        } else if (between.empty()) {
            text.body.append(kPiece + random() % (2 * kPiece), random() % 2 == 0 ? ' ' : '\n');
        } else {
            text.body += between;
        }
    }
    return text;
}

// The length, the values, the query count and the tolerances.
std::string withCounts(std::size_t length, const std::string& body, std::size_t queries) {
    std::string input = std::to_string(length);
    input += '\n';
    input += body;
    if (queries > 0) {
        input += '\n';
        input += std::to_string(queries);
        input += '\n';
        for (std::size_t j = 0; j < queries; ++j) {
            input += std::to_string(j * 7919 % 200);
            input += j % 8 == 7 ? '\n' : ' ';
        }
    }
    return input;
}

TEST_F(ParallelReadThreadsTest, CleanTextsOfEveryStyleAndLength) {
    std::mt19937 random(41);
    constexpr std::size_t kCount = 30000;
    const std::size_t shorterBy[] = {1, 777, kCount / 2};
    for (const Style& style : kStyles) {
        const Text text =
            writeValues(style, kCount, random,
                        {kCount - shorterBy[0], kCount - shorterBy[1], kCount - shorterBy[2]});
        const std::string name = style.name;
        // As many values as the length says, then the queries: read up to the last value only.
        EXPECT_EQ(expectSameAtEveryThreadCount(withCounts(text.count, text.body, 40), name),
                  static_cast<std::int64_t>(text.count))
            << name;
        // Fewer than the text holds: the rest are the query count and tolerances.
        for (const std::size_t shorter : shorterBy) {
            const std::size_t length = text.count - shorter;
            EXPECT_EQ(expectSameAtEveryThreadCount(withCounts(length, text.body, 40),
                                                   name + ", length " + std::to_string(length)),
                      static_cast<std::int64_t>(length))
                << name;
        }
        // More than the text holds: the input ends, with or without a line end after.
        std::string ending = text.body;
        while (!ending.empty() &&
               (ending.back() == ' ' || ending.back() == '\n' || ending.back() == '\r' ||
                ending.back() == '\t' || ending.back() == '\v' || ending.back() == '\f')) {
            ending.pop_back();
        }
        EXPECT_GT(expectSameAtEveryThreadCount(withCounts(text.count + 5, ending, 0),
                                               name + ", the input ends in a value"),
                  static_cast<std::int64_t>(text.count / 2));
        EXPECT_GT(expectSameAtEveryThreadCount(withCounts(text.count + 5, ending + "\n", 0),
                                               name + ", the input ends after a value"),
                  static_cast<std::int64_t>(text.count / 2));
    }
}

// Where a broken token goes, as an offset from the first value's text: in the first piece, in
// the middle, in the last; on a cut of the first region (every piece of it nominally starts a
// multiple of kPiece on), a byte before and after one.
std::vector<std::size_t> placesToBreak(std::size_t size) {
    std::vector<std::size_t> places = {0, 1, 100, size / 2, size - 300, size - 2};
    for (const std::size_t cut : {kPiece, 3 * kPiece, 7 * kPiece}) {
        places.insert(places.end(), {cut - 1, cut, cut + 1});
    }
    return places;
}

TEST_F(ParallelReadThreadsTest, ABrokenTokenAnywhere) {
    std::mt19937 random(43);
    const Text text = writeValues(kStyles[0], 20000, random);
    const std::string_view broken[] = {"x",
                                       "-",
                                       "+ ",
                                       " - ",
                                       "--1",
                                       "1-2",
                                       "+-3",
                                       "\x01",
                                       std::string_view("\0", 1),
                                       "\xEF\xBB\xBF",
                                       "12.5"};
    for (const std::string_view token : broken) {
        for (const std::size_t place : placesToBreak(text.body.size())) {
            const std::string body =
                text.body.substr(0, place) + std::string(token) + text.body.substr(place);
            std::string what(1, '\'');
            what.append(token).append("' at ").append(std::to_string(place));
            const std::int64_t inParallel =
                expectSameAtEveryThreadCount(withCounts(text.count, body, 30), what);
            // Every piece before the broken one is read on several threads.
            if (place > kPiece + kScan) {
                EXPECT_GT(inParallel, 0) << what;
            }
        }
    }
}

TEST_F(ParallelReadThreadsTest, NumbersOutsideTheBandOrThirtyTwoBits) {
    std::mt19937 random(47);
    const Text text = writeValues(kStyles[1], 20000, random);
    const std::string_view numbers[] = {"1000000001",
                                        "-1000000001",
                                        "2147483648",
                                        "-2147483649",
                                        "4294967296",
                                        "99999999999",
                                        "0000000000000000001000000001",
                                        "+1000000001",
                                        "1000000000",
                                        "-1000000000",
                                        "-0",
                                        "00000000000000000000000000001000000000"};
    for (const std::string_view number : numbers) {
        for (const std::size_t place : placesToBreak(text.body.size())) {
            // A token of its own: after the line end before the place.
            std::size_t at = place;
            while (at > 0 && text.body[at - 1] != '\n') {
                --at;
            }
            const std::string body =
                text.body.substr(0, at) + std::string(number) + "\r\n" + text.body.substr(at);
            const std::string what = std::string(number) + " at " + std::to_string(at);
            expectSameAtEveryThreadCount(withCounts(text.count + 1, body, 30), what);
        }
    }
}

// A token longer than the scan on a cut: where the piece before it ends cannot be told, and
// it is read by one thread from that piece's start.
TEST_F(ParallelReadThreadsTest, TokensLongerThanTheScanAcrossACut) {
    std::mt19937 random(53);
    const Text text = writeValues(kStyles[0], 20000, random);
    const std::string tokens[] = {std::string(kScan + 10, '0').append("7"),
                                  std::string(1, '-').append(3 * kScan, '0').append("1234"),
                                  std::string(kScan + 1, 'y'), std::string(2 * kScan, '9')};
    for (const std::string& token : tokens) {
        for (const std::size_t cut : {2 * kPiece, 5 * kPiece}) {
            for (const std::size_t before : {std::size_t{1}, kScan / 2, kScan - 1}) {
                std::size_t at = cut - before;
                while (at > 0 && text.body[at - 1] != ' ' && text.body[at - 1] != '\n') {
                    --at;
                }
                const std::string body =
                    text.body.substr(0, at) + token + " " + text.body.substr(at);
                expectSameAtEveryThreadCount(withCounts(text.count + 1, body, 10),
                                             token.substr(0, 8) + "... (" +
                                                 std::to_string(token.size()) + ") at " +
                                                 std::to_string(at));
            }
        }
    }
}

// Random texts, most of them clean, some with a stray byte or a lone sign here and there.
TEST_F(ParallelReadThreadsTest, RandomTextsAgainstOneThread) {
    std::mt19937 random(59);
    const std::string_view strays[] = {"x", "-", "+", "\x7F", "#", "\r", "\t\t", "00"};
    for (int round = 0; round < 40; ++round) {
        const Style& style = kStyles[random() % std::size(kStyles)];
        Text text = writeValues(style, 2000 + random() % 20000, random);
        const std::size_t faults = random() % 3 == 0 ? 1 + random() % 3 : 0;
        for (std::size_t i = 0; i < faults; ++i) {
            const std::size_t at = random() % text.body.size();
            text.body = text.body.substr(0, at) +
                        std::string(strays[random() % std::size(strays)]) + text.body.substr(at);
        }
        const std::size_t length = text.count - random() % 10 + 5;
        expectSameAtEveryThreadCount(withCounts(length, text.body, random() % 50),
                                     "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace stable_stretch::testing
