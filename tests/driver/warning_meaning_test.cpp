// What a warning says the fault does to the answers, against what the reading really does:
// a lone sign at each kind of read, followed by each kind of byte, checked against the reads
// fscanf makes of the same bytes and the answers by brute force.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/brute_force.hpp"
#include "support/driver_run.hpp"
#include "support/reading_walk.hpp"
#include "support/warning_check.hpp"

namespace stable_stretch::testing {
namespace {

std::string toleranceInForce(const FailedRead& failed) {
    return "tolerance " + std::to_string(failed.toleranceBefore) +
           (failed.index > 1 ? ", the last one read" : ", as none was read");
}

// The meaning a warning must give the failed read, from the reads the walk saw after it:
// none failing, or every one failing.
std::string meaningOf(const FailedRead& failed) {
    const std::string i = std::to_string(failed.index);
    const std::string n = std::to_string(failed.total);
    if (failed.laterFailures == 0) {
        switch (failed.kind) {
            case ReadFor::length:
                return "the sequence length counts as 0";
            case ReadFor::value:
                return "value " + i + " of " + n + " counts as 0";
            case ReadFor::count:
                return "the query count counts as 0: no query is answered";
            case ReadFor::tolerance:
                return "query " + i + " of " + n + " takes " + toleranceInForce(failed);
        }
    }
    if (failed.laterFailures != failed.laterReads) {
        return "(some later reads fail, some do not)";
    }
    switch (failed.kind) {
        case ReadFor::length:
            return "the sequence is empty and no query is answered";
        case ReadFor::value:
            return (failed.index < failed.total ? "values " + i + " to " + n + " count as 0"
                                                : "value " + i + " counts as 0") +
                   " and no query is answered";
        case ReadFor::count:
            return "no query is answered";
        case ReadFor::tolerance:
            return (failed.index < failed.total ? "queries " + i + " to " + n + " take "
                                                : "query " + i + " takes ") +
                   toleranceInForce(failed);
    }
    return "";
}

std::string answersOf(const ReadingWalk& walk) {
    std::string lines;
    for (const std::int32_t tolerance : walk.tolerances) {
        const AnswerPair answer = bruteForceLongestWindow(walk.values, tolerance);
        lines += std::to_string(answer.first) + " " + std::to_string(answer.last) + "\n";
    }
    return lines;
}

// The sequence 5, 1, 4 and the tolerances 0, 3, 1, 2, with a lone '-' in place of one
// number: the length, a value (the last or not), the count, a tolerance (the last or not);
// after it white space, a sign, a byte that cannot start a number, or the end; or white
// space and then the end or such a byte, which stop every later read as well (white space to
// the end of the input was said to fail only the sign's own read).
TEST(WarningMeaningTest, ALoneSignSaysWhichReadsFail) {
    const std::vector<std::string> tokens = {"3", "5", "1", "4", "4", "0", "3", "1", "2"};
    const std::size_t faults[] = {0, 2, 3, 4, 6, 8};
    const std::string_view followers[] = {
        "white space", "sign", "other", "end", "white space end", "white space other"};
    for (const std::size_t k : faults) {
        for (const std::string_view follower : followers) {
            std::string input;
            for (std::size_t t = 0; t < k; ++t) {
                input += tokens[t] + " ";
            }
            const std::size_t sign = input.size();
            input += "-";
            std::string rest;
            for (std::size_t t = k + 1; t < tokens.size(); ++t) {
                rest += (t > k + 1 ? " " : "") + tokens[t];
            }
            if (follower == "white space") {
                input += "\n" + rest;
            } else if (follower == "sign") {
                input += "+" + rest;
            } else if (follower == "other") {
                input += "x " + rest;
            } else if (follower == "white space end") {
                input += " \n\t\n";
            } else if (follower == "white space other") {
                input += " \n+ x " + rest;
            }
            const ReadingWalk walk = walkReading(input);
            ASSERT_TRUE(walk.failed.has_value()) << input;
            ASSERT_EQ(walk.failed->offset, sign) << input;
            const std::string want = "stable_stretch: e.in:" + lineAndColumn(input, sign) +
                                     ": warning: '-' has no digit after it; " +
                                     meaningOf(*walk.failed) + "\n";
            // The byte after the sign in the same fill and in the next, from a file and a pipe.
            const std::vector<std::vector<std::size_t>> splits = {{4096}, {sign + 1, 4096}, {1}};
            for (const std::vector<std::size_t>& chunks : splits) {
                for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{65536}}) {
                    const std::string where = "\"" + visibleBytes(input) + "\", pipe chunks " +
                                              std::to_string(chunks.front()) + ", buffer " +
                                              std::to_string(bufferSize);
                    const DriverRun piped = runThroughPipe(input, chunks, bufferSize);
                    EXPECT_EQ(piped.messages, want) << where;
                    EXPECT_EQ(piped.answers, answersOf(walk)) << where;
                }
            }
            const DriverRun file = runOnFile(input, 65536);
            EXPECT_EQ(file.messages, want) << visibleBytes(input);
            EXPECT_EQ(file.answers, answersOf(walk)) << visibleBytes(input);
        }
    }
}

// The tester's cases, word for word.
TEST(WarningMeaningTest, ALoneSignBeforeAStrayOrTheEndStopsEveryLaterRead) {
    struct Case {
        std::string_view input;
        std::string_view warning;
    };
    const Case cases[] = {
        {"3 5 1 4 4 0 -x 4 8",
         "1:13: warning: '-' has no digit after it; queries 2 to 4 take tolerance 0, the last "
         "one read"},
        {"3 1 2 -",
         "1:7: warning: '-' has no digit after it; value 3 counts as 0 and no query is answered"},
        {"3 1 2 - 1 0", "1:7: warning: '-' has no digit after it; value 3 of 3 counts as 0"},
    };
    for (const Case& c : cases) {
        const DriverRun file = runOnFile(c.input, 65536);
        EXPECT_EQ(file.messages, "stable_stretch: e.in:" + std::string(c.warning) + "\n");
    }
}

}  // namespace
}  // namespace stable_stretch::testing
