// End to end: the built program on a given "e.in", checked byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/mapped_input.hpp"
#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

constexpr const char* kExampleAnswer = "2 3\n2 5\n";

struct FormatCase {
    const char* name;
    std::string input;
    std::string output;
    // What standard error gets: nothing, or the one warning about where the input went wrong.
    std::string warning = {};
};

constexpr const char* kWarning = "stable_stretch: e.in:";

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class InputFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Whatever the input holds, a run that can read and write its files succeeds, silently for
// well-formed input and with at most one warning line otherwise.
TEST_P(InputFormatTest, WritesExactlyTheExpectedLines) {
    const FormatCase& c = GetParam();
    Sandbox sandbox;
    sandbox.writeFile("e.in", c.input);
    const RunResult result = sandbox.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, c.warning.empty() ? "" : kWarning + c.warning + "\n");
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(sandbox.readFile("e.out"), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputFormatTest,
    ::testing::Values(
        FormatCase{"Example", "5\n1 3 2 5 4\n2\n1 3\n", kExampleAnswer},
        FormatCase{"OnePerLine", "5\n1\n3\n2\n5\n4\n2\n1\n3\n", kExampleAnswer},
        FormatCase{"OneLineNoNewline", "5 1 3 2 5 4 2 1 3", kExampleAnswer},
        FormatCase{"Tabs", "5\t1\t3\t2\t5\t4\t2\t1\t3\t", kExampleAnswer},
        FormatCase{"CrLf", "5\r\n1 3 2 5 4\r\n2\r\n1 3\r\n", kExampleAnswer},
        FormatCase{
            "TrailingTextIgnored", "5 1 3 2 5 4 2 1 3 trailing text 9 9", kExampleAnswer,
            "1:19: warning: 't' after the last tolerance; the rest of the input is not read"},
        FormatCase{"PlusAndLeadingZeros", "+5 +1 003 2 05 +4 +002 01 0003", kExampleAnswer},
        FormatCase{"LeadingZeroIsNotOctal", "2 010 1 2 8 9", "1 1\n1 2\n"},
        FormatCase{"EmptySequenceStillReadsTolerances", "0 2 7 8", "1 0\n1 0\n"},
        FormatCase{"NegativeLengthReadsNoValue", "-3 2 1 3", "1 0\n1 0\n"},
        FormatCase{"ZeroQueries", "3 1 2 3 0 5 5", "",
                   "1:11: warning: '5' after the query count; the rest of the input is not read"},
        FormatCase{"NegativeQueries", "3 1 2 3 -2 5", "",
                   "1:12: warning: '5' after the query count; the rest of the input is not read"},
        FormatCase{"EmptyFile", "", "",
                   "1:1: warning: input ends before the sequence length; the sequence is empty "
                   "and no query is answered"},
        FormatCase{"BlankFile", " \n\t\r\n  ", "",
                   "3:3: warning: input ends before the sequence length; the sequence is empty "
                   "and no query is answered"},
        FormatCase{"EndsAfterLength", "5", "",
                   "1:2: warning: input ends after 0 of 5 values; values 1 to 5 count as 0 and "
                   "no query is answered"},
        FormatCase{"EndsAmongValues", "5 1 2", "",
                   "1:6: warning: input ends after 2 of 5 values; values 3 to 5 count as 0 and "
                   "no query is answered"},
        FormatCase{"EndsAfterQueryCount", "4 1 2 3 4 2", "1 1\n1 1\n",
                   "1:12: warning: input ends after 0 of 2 tolerances; queries 1 to 2 take "
                   "tolerance 0, as none was read"},
        FormatCase{"EndsAfterOneTolerance", "4 1 2 3 4 3 1", "1 2\n1 2\n1 2\n",
                   "1:14: warning: input ends after 1 of 3 tolerances; queries 2 to 3 take "
                   "tolerance 1, the last one read"},
        FormatCase{"LetterReusesTheLastTolerance", "5 1 2 3 4 5 6 0 1 2 3 x 0",
                   "1 1\n1 2\n1 3\n1 4\n1 4\n1 4\n",
                   "1:23: warning: 'x' cannot start tolerance 5 of 6; queries 5 to 6 take "
                   "tolerance 3, the last one read"},
        // A lone sign is taken and fails; the blank after it stays, so the next read goes on.
        FormatCase{"SignWithoutDigit", "3 1 2 3 2 - 5", "1 1\n1 3\n",
                   "1:11: warning: '-' has no digit after it; query 1 of 2 takes tolerance 0, "
                   "as none was read"},
        FormatCase{"NegativeTolerances", "3 1 2 3 3 -1 -2000000001 -2147483648", "1 0\n1 0\n1 0\n"},
        // Each lone sign is taken and fails, leaving the last tolerance in force.
        FormatCase{"SignsInEveryCombination", "3 1 2 3 6 +-2 -+5 - 1 +",
                   "1 1\n1 0\n1 0\n1 3\n1 3\n1 2\n",
                   "1:11: warning: '+' has no digit after it; query 1 of 6 takes tolerance 0, "
                   "as none was read"},
        FormatCase{"SignAtTheEnd", "3 1 2 3 2 1 -", "1 2\n1 2\n",
                   "1:13: warning: '-' has no digit after it; query 2 of 2 takes tolerance 1, "
                   "the last one read"},
        FormatCase{"VerticalTabAndFormFeed", "\v3\f1 2 3\v1\f0", "1 1\n"},
        // Only the six white-space characters of C separate numbers; a NUL or a high byte
        // (a no-break space in Latin-1) stops every later read, like a letter.
        FormatCase{"NulStopsTheReading", std::string("3 1 2 3 2 1\0 5", 14), "1 2\n1 2\n",
                   "1:12: warning: '\\0' cannot start tolerance 2 of 2; query 2 takes "
                   "tolerance 1, the last one read"},
        FormatCase{"HighByteStopsTheReading", "3 1 2 3 2 1\xA0 5", "1 2\n1 2\n",
                   "1:12: warning: '\\xA0' cannot start tolerance 2 of 2; query 2 takes "
                   "tolerance 1, the last one read"},
        FormatCase{"TrailingBlankLines", "5 1 3 2 5 4 2 1 3\r\n\n\n \t\v\f\r\n", kExampleAnswer},
        // The usual mistakes: one warning each, at the line and column of the fault.
        FormatCase{"ByteOrderMark",
                   "\xEF\xBB\xBF"
                   "5\n1 3 2 5 4\n2\n1 3\n",
                   "",
                   "1:1: warning: a UTF-8 byte-order mark cannot start the sequence length; the "
                   "sequence is empty and no query is answered"},
        FormatCase{"CommentLineFirst", "# readings\n5\n1 3 2 5 4\n2\n1 3\n", "",
                   "1:1: warning: '#' cannot start the sequence length; the sequence is empty and "
                   "no query is answered"},
        FormatCase{"DecimalPoint", "5\n1 3.5 2 5 4\n2\n1 3\n", "",
                   "2:4: warning: '.' cannot start value 3 of 5; values 3 to 5 count as 0 and no "
                   "query is answered"},
        FormatCase{"Commas", "5\r\n1,3,2,5,4\r\n2\r\n1 3\r\n", "",
                   "2:2: warning: ',' cannot start value 2 of 5; values 2 to 5 count as 0 and no "
                   "query is answered"},
        // Two numbers too many for the values: the count and a tolerance become values.
        FormatCase{"CountLargerThanTheValues", "7\n1 3 2 5 4\n2\n1 3\n", "1 1\n1 1\n1 1\n",
                   "5:1: warning: input ends after 0 of 3 tolerances; queries 1 to 3 take "
                   "tolerance 0, as none was read"},
        FormatCase{"QueryCountMissing", "5\n1 3 2 5 4\n", "",
                   "3:1: warning: input ends before the query count; no query is answered"},
        // The numbers after it shift and 5 becomes the query count; the text left after the
        // fifth tolerance gets no second warning.
        FormatCase{"LoneSignAsLength", "- 5 1 3 2 5 4 2 1 3", "1 0\n1 0\n1 0\n1 0\n1 0\n",
                   "1:1: warning: '-' has no digit after it; the sequence length counts as 0"},
        FormatCase{"LoneSignAsQueryCount", "2 1 3 + 2 1 3", "",
                   "1:7: warning: '+' has no digit after it; the query count counts as 0: no "
                   "query is answered"},
        FormatCase{"LastValueIsALoneSign", "2 1 -\n1 0", "1 1\n",
                   "1:5: warning: '-' has no digit after it; value 2 of 2 counts as 0"},
        FormatCase{"QuoteIsEscaped", "2 1 '3' 1 0", "",
                   "1:5: warning: '\\'' cannot start value 2 of 2; value 2 counts as 0 and no "
                   "query is answered"},
        FormatCase{"ControlByteIsEscaped", "2 1 \x01 1 0", "",
                   "1:5: warning: '\\x01' cannot start value 2 of 2; value 2 counts as 0 and no "
                   "query is answered"},
        FormatCase{"ValueBandEdges",
                   "4 -1000000000 1000000000 0 -1000000000 2 2000000000 1999999999", "1 4\n2 3\n"},
        FormatCase{"ToleranceEdgesOf32Bits", "1 5 2 +0002147483647 -0002147483648", "1 1\n1 0\n"},
        FormatCase{"LeadingZerosNeverOverflow",
                   "000000000000000000000001 -0000000000000000000000000007 "
                   "+000000000000000000000001 00000000000000000000000000000",
                   "1 1\n"},
        FormatCase{"MillionLeadingZeros", "1 7 1 " + std::string(1000000, '0') + "5", "1 1\n"}),
    [](const ::testing::TestParamInfo<FormatCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(BatchIoTest, ReplacesAnExistingAnswerFile) {
    Sandbox sandbox;
    sandbox.writeFile("e.in", "5 1 3 2 5 4 2 1 3");
    sandbox.writeFile("e.out", std::string(10000, 'x'));
    const RunResult result = sandbox.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sandbox.readFile("e.out"), kExampleAnswer);
}

TEST(BatchIoTest, ReadsAFullCapacitySequence) {
    // Ascending values: only the last query's answer needs the very last value.
    std::string input = "600010\n";
    for (int i = 0; i < 600010; ++i) {
        input += std::to_string(i) + (i % 20 == 19 ? "\n" : " ");
    }
    input += "4\n0 9 600008 600009\n";
    Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    const RunResult result = sandbox.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(sandbox.readFile("e.out"), "1 1\n1 10\n1 600009\n1 600010\n");
}

// A stray "-" among the values fails one read and shifts every number after it: the query
// count takes a value meant for the sequence, and the tolerances run out at once, so the last
// one repeats for every remaining query. The lines must be those of one sweep a query.
TEST(BatchIoTest, AStrayTokenRepeatsTheLastToleranceLineForLine) {
    constexpr int kQueries = 200000;
    struct Case {
        std::string input;
        std::string head;    // the lines of the tolerances read
        std::string repeat;  // the line of the last one, again for every later query
        int headLines;
        std::string warning;  // one line, however many queries follow
    };
    const Case cases[] = {
        // The sequence 10, 0, 20 and the tolerances 1 and 5.
        {"3 10 - 20 " + std::to_string(kQueries) + " 1 5", "1 1\n1 1\n", "1 1\n", 2,
         "1:6: warning: '-' has no digit after it; value 2 of 3 counts as 0"},
        // The sequence 1, 2, 0, 3, 4 and the tolerances 0, 1 and 3.
        {"5 1 2 - 3 4 " + std::to_string(kQueries) + " 0 1 3", "1 1\n1 2\n1 4\n", "1 4\n", 3,
         "1:7: warning: '-' has no digit after it; value 3 of 5 counts as 0"},
    };
    for (const Case& c : cases) {
        Sandbox sandbox;
        sandbox.writeFile("e.in", c.input);
        const RunResult result = sandbox.run();
        EXPECT_EQ(result.exitStatus, 0) << c.input;
        EXPECT_EQ(result.standardError, kWarning + c.warning + "\n") << c.input;
        std::string want = c.head;
        for (int i = c.headLines; i < kQueries; ++i) {
            want += c.repeat;
        }
        // Compared by size and first difference: a failing EXPECT_EQ on megabytes would
        // diff them line by line.
        const std::string got = sandbox.readFile("e.out");
        EXPECT_EQ(got.size(), want.size()) << c.input;
        const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        const auto at = static_cast<std::size_t>(differ.first - got.begin());
        EXPECT_EQ(got.substr(at, 16), want.substr(at, 16)) << c.input << ": byte " << at;
    }
}

struct FailureCase {
    const char* name;
    void (*setUp)(const Sandbox&);
    std::string standardError;
    // The lines written before the failure; nullptr where "e.out" cannot be a plain file.
    const char* answerFile = "";
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

// A failed run says why on standard error, exits with 1, and leaves no answer line behind
// but those of the queries answered before it stopped.
TEST_P(FailureTest, ReportsTheReasonAndExitsWithOne) {
    const FailureCase& c = GetParam();
    Sandbox sandbox;
    c.setUp(sandbox);
    const RunResult result = sandbox.run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(result.standardOutput, "");
    if (c.answerFile != nullptr) {
        EXPECT_EQ(sandbox.readFile("e.out"), c.answerFile);
    }
}

std::string manyQueries(int count) {
    std::string input = "3 1 2 3 " + std::to_string(count);
    for (int i = 0; i < count; ++i) {
        input += " 1";
    }
    return input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"MissingInput", [](const Sandbox&) {},
                    "stable_stretch: e.in: No such file or directory\n"},
        FailureCase{"MissingInputEmptiesAStaleAnswerFile",
                    [](const Sandbox& s) { s.writeFile("e.out", "2 3\n"); },
                    "stable_stretch: e.in: No such file or directory\n"},
        FailureCase{
            "InputIsADirectory",
            [](const Sandbox& s) { std::filesystem::create_directory(s.workDir() / "e.in"); },
            "stable_stretch: e.in: Is a directory\n"},
        FailureCase{"OutputIsADirectory",
                    [](const Sandbox& s) {
                        s.writeFile("e.in", "5 1 3 2 5 4 2 1 3");
                        std::filesystem::create_directory(s.workDir() / "e.out");
                    },
                    "stable_stretch: e.out: Is a directory\n", nullptr},
        FailureCase{
            "NeitherFileUsable",
            [](const Sandbox& s) { std::filesystem::create_directory(s.workDir() / "e.out"); },
            "stable_stretch: e.in: No such file or directory\n"
            "stable_stretch: e.out: Is a directory\n",
            nullptr},
        FailureCase{"DiskFullAtTheEnd",
                    [](const Sandbox& s) {
                        s.writeFile("e.in", "5 1 3 2 5 4 2 1 3");
                        std::filesystem::create_symlink("/dev/full", s.workDir() / "e.out");
                    },
                    "stable_stretch: e.out: No space left on device\n", nullptr},
        FailureCase{"DiskFullMidway",
                    [](const Sandbox& s) {
                        s.writeFile("e.in", manyQueries(20000));
                        std::filesystem::create_symlink("/dev/full", s.workDir() / "e.out");
                    },
                    "stable_stretch: e.out: No space left on device\n", nullptr},
        FailureCase{"SequenceLengthBeyond32Bits",
                    [](const Sandbox& s) { s.writeFile("e.in", "2147483648 1 2 1 0"); },
                    "stable_stretch: e.in: sequence length 2147483648 is outside the 32-bit "
                    "range [-2147483648, 2147483647]\n"},
        FailureCase{"NegativeSequenceLengthBeyond32Bits",
                    [](const Sandbox& s) { s.writeFile("e.in", "-2147483649 1 0"); },
                    "stable_stretch: e.in: sequence length -2147483649 is outside the 32-bit "
                    "range [-2147483648, 2147483647]\n"},
        FailureCase{"ValueBeyond32Bits",
                    [](const Sandbox& s) { s.writeFile("e.in", "2 99999999999 5 1 2147483647"); },
                    "stable_stretch: e.in: value 99999999999 at position 1 is outside the band "
                    "[-1000000000, 1000000000]\n"},
        // Within 32 bits but beyond what the engine handles: refused before any answer.
        FailureCase{"ValueAboveTheBand",
                    [](const Sandbox& s) { s.writeFile("e.in", "3 1 1000000001 2 2 0 5"); },
                    "stable_stretch: e.in: value 1000000001 at position 2 is outside the band "
                    "[-1000000000, 1000000000]\n"},
        FailureCase{"ValueBelowTheBand",
                    [](const Sandbox& s) { s.writeFile("e.in", "3 1 2 -1000000001 1 0"); },
                    "stable_stretch: e.in: value -1000000001 at position 3 is outside the band "
                    "[-1000000000, 1000000000]\n"},
        FailureCase{"QueryCountBeyond32Bits",
                    [](const Sandbox& s) { s.writeFile("e.in", "3 1 2 3 4294967296 1"); },
                    "stable_stretch: e.in: query count 4294967296 is outside the 32-bit range "
                    "[-2147483648, 2147483647]\n"},
        // The lines of the queries before it stay; nothing after it is read.
        FailureCase{"ToleranceBeyond32Bits",
                    [](const Sandbox& s) { s.writeFile("e.in", "3 1 2 3 3 0 -2147483649 x"); },
                    "stable_stretch: e.in: tolerance -2147483649 of query 2 is outside the "
                    "32-bit range [-2147483648, 2147483647]\n",
                    "1 1\n"},
        FailureCase{"LongNumberIsCutShort",
                    [](const Sandbox& s) {
                        s.writeFile("e.in", "1 5 2 0 +" + std::string(1000000, '9') + " 1");
                    },
                    "stable_stretch: e.in: tolerance +999999999999999999999999999999999999999... "
                    "(1000001 characters) of query 2 is outside the 32-bit range "
                    "[-2147483648, 2147483647]\n",
                    "1 1\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// "e.out" that is "e.in" under another name: refused before anything is cut, and "e.in"
// is left as it was.
TEST(BatchIoTest, RefusesAnAnswerFileThatIsTheInput) {
    const std::string input = "5 1 3 2 5 4 2 1 3\n";
    struct Link {
        const char* name;
        void (*make)(const Sandbox&);
    };
    const Link links[] = {
        {"hard link",
         [](const Sandbox& s) {
             std::filesystem::create_hard_link(s.workDir() / "e.in", s.workDir() / "e.out");
         }},
        {"symbolic link",
         [](const Sandbox& s) { std::filesystem::create_symlink("e.in", s.workDir() / "e.out"); }},
        {"symbolic link by full path",
         [](const Sandbox& s) {
             std::filesystem::create_symlink(s.workDir() / "e.in", s.workDir() / "e.out");
         }},
        {"chain of symbolic links",
         [](const Sandbox& s) {
             std::filesystem::create_symlink("e.in", s.workDir() / "middle");
             std::filesystem::create_symlink("middle", s.workDir() / "e.out");
         }},
    };
    for (const Link& link : links) {
        Sandbox sandbox;
        sandbox.writeFile("e.in", input);
        link.make(sandbox);
        const RunResult result = sandbox.run();
        EXPECT_EQ(result.exitStatus, 1) << link.name;
        EXPECT_EQ(result.standardError, "stable_stretch: e.out: is the same file as e.in\n")
            << link.name;
        EXPECT_EQ(sandbox.readFile("e.in"), input) << link.name;
    }
    // And the other way round: "e.in" leads to an existing "e.out".
    Sandbox sandbox;
    sandbox.writeFile("e.out", input);
    std::filesystem::create_symlink("e.out", sandbox.workDir() / "e.in");
    const RunResult result = sandbox.run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "stable_stretch: e.out: is the same file as e.in\n");
    EXPECT_EQ(sandbox.readFile("e.out"), input);
}

// Started with standard output (and error) closed, the program must not let "e.in" or
// "e.out" take their places: the answers still go to "e.out" and nothing else does.
TEST(BatchIoTest, RunsWithTheStandardStreamsClosed) {
    const char* closings[] = {"exec \"$0\" >&-", "exec \"$0\" >&- 2>&-", "exec \"$0\" <&- >&- 2>&-",
                              "exec \"$0\" <&- 2>&-"};
    for (const char* closing : closings) {
        Sandbox sandbox;
        sandbox.writeFile("e.in", "5 1 3 2 5 4 2 1 3");
        const RunResult result = sandbox.run({"/bin/sh", "-c", closing});
        EXPECT_EQ(result.exitStatus, 0) << closing;
        EXPECT_EQ(sandbox.readFile("e.out"), kExampleAnswer) << closing;
    }
}

// A long sequence is read in bulk: a value outside the band deep inside it, or a fill's
// end beside it, is still named with its own position, and nothing is answered.
TEST(BatchIoTest, NamesTheValueOutsideTheBandAnywhereInALongSequence) {
    constexpr int kLength = 20000;
    std::mt19937 random(20);
    std::vector<std::string> values;
    values.reserve(kLength);
    for (int i = 0; i < kLength; ++i) {
        values.push_back(
            std::to_string(static_cast<std::int32_t>(random() % 2000000001) - 1000000000));
    }
    for (const int position : {1, 2, 17, 300, 6000, 6001, 6002, 12345, kLength - 1, kLength}) {
        // As written, and as the message gives it (a 32-bit value as a number).
        const std::pair<const char*, const char*> outsides[] = {
            {"1000000001", "1000000001"},
            {"-1000000001", "-1000000001"},
            {"-000000000000000001000000001", "-1000000001"},
            {"2147483648", "2147483648"}};
        for (const auto& [outside, shown] : outsides) {
            std::vector<std::string> edited = values;
            edited[static_cast<std::size_t>(position - 1)] = outside;
            std::string input = std::to_string(kLength);
            for (const std::string& value : edited) {
                input += (random() % 7 == 0 ? "\n" : " ") + value;
            }
            input += "\n1 5\n";
            Sandbox sandbox;
            sandbox.writeFile("e.in", input);
            const RunResult result = sandbox.run();
            EXPECT_EQ(result.exitStatus, 1) << position << " " << outside;
            EXPECT_EQ(result.standardError, "stable_stretch: e.in: value " + std::string(shown) +
                                                " at position " + std::to_string(position) +
                                                " is outside the band [-1000000000, "
                                                "1000000000]\n")
                << position;
            EXPECT_EQ(sandbox.readFile("e.out"), "") << position;
        }
    }
}

// A sign with no digit after it, deep inside a long sequence, leaves its value 0 and the
// reading goes on: the answers are those of the same input with 0 written there.
TEST(BatchIoTest, ReadsASignWithoutDigitsInsideALongSequenceAsBefore) {
    constexpr int kLength = 30000;
    std::mt19937 random(21);
    std::string head = std::to_string(kLength);
    std::string withZero = head;
    for (int i = 1; i <= kLength; ++i) {
        const std::string value = std::to_string(static_cast<int>(random() % 2001) - 1000);
        const bool signOnly = i % 4999 == 0;
        head += signOnly ? std::string(" -\t") : " " + value;
        withZero += signOnly ? std::string(" 0") : " " + value;
    }
    const std::string queries = "\n4 0 10 100 1000\n";
    Sandbox signs;
    signs.writeFile("e.in", head + queries);
    Sandbox zeros;
    zeros.writeFile("e.in", withZero + queries);
    EXPECT_EQ(signs.run().exitStatus, 0);
    EXPECT_EQ(zeros.run().exitStatus, 0);
    EXPECT_NE(zeros.readFile("e.out"), "");
    EXPECT_EQ(signs.readFile("e.out"), zeros.readFile("e.out"));
}

// `count` values within the band, each with `zeros` leading zeros, sign kept in front.
std::vector<std::string> bandValues(std::mt19937& random, int count, std::size_t zeros) {
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto value = static_cast<std::int32_t>(random() % 2000000001) - 1000000000;
        std::string text = std::to_string(value < 0 ? -static_cast<std::int64_t>(value) : value);
        text.insert(0, zeros, '0');
        if (value < 0) {
            text.insert(0, 1, '-');
        }
        values.push_back(text);
    }
    return values;
}

// The sequence length and the values, apart by white space of every kind, a line end after
// every tenth; the separators depend on the place alone, so a value replaced by another
// moves none before it. `starts` gets where each value starts.
std::string joinedValues(const std::vector<std::string>& values, std::vector<std::size_t>& starts) {
    constexpr std::string_view kSeparators[] = {" ", "\t", "  ", "\v", "\f", " \r", "\t "};
    std::string text = std::to_string(values.size());
    starts.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += i % 10 == 0 ? "\r\n" : kSeparators[(i * 7) % std::size(kSeparators)];
        starts.push_back(text.size());
        text += values[i];
    }
    return text;
}

// "line:column" of byte `offset` of `text`, both from 1.
std::string positionAt(const std::string& text, std::size_t offset) {
    const auto head = text.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto lines = std::count(text.begin(), head, '\n');
    const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column =
        lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
    return std::to_string(lines + 1) + ":" + std::to_string(column);
}

// Big outputs compared by size and first difference: a failing EXPECT_EQ on megabytes would
// diff them line by line.
std::string firstDifference(const std::string& got, const std::string& want) {
    if (got == want) {
        return "";
    }
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    const auto at = static_cast<std::size_t>(differ.first - got.begin());
    return std::to_string(got.size()) + " bytes, wanted " + std::to_string(want.size()) +
           "; from byte " + std::to_string(at) + " \"" + got.substr(at, 16) + "\", wanted \"" +
           want.substr(at, 16) + "\"";
}

// "e.in" large enough to be mapped (over 256 KiB; one case over the mapping's window) is read as
// the same bytes through a pipe are, by read(2): the same answers, the same messages, placed
// by line and column far into the file, and the same exit status.
TEST(BatchIoTest, AMappedInputReadsAsThroughAPipe) {
    constexpr int kCount = 50000;
    std::mt19937 random(23);
    const std::vector<std::string> values = bandValues(random, kCount, 0);
    std::vector<std::size_t> starts;
    const std::string clean = joinedValues(values, starts);
    const std::string queries = "\n6\n0 1 1000 1000000 100000000 2000000000\n";
    struct Case {
        std::string name;
        std::string input;
        int exitStatus;
        std::string message;  // after "stable_stretch: e.in:", or nothing
    };
    std::vector<Case> cases;
    cases.push_back({"clean", clean + queries, 0, ""});
    {
        // The values with the one at `index` (from 0) written as `text`, then the queries.
        const auto withValue = [&](std::size_t index, const std::string& text) {
            std::vector<std::string> edited = values;
            edited[index] = text;
            return joinedValues(edited, starts) + queries;
        };
        const std::string sign = withValue(39999, "-");
        cases.push_back({"a lone sign among the values", sign, 0,
                         positionAt(sign, starts[39999]) +
                             ": warning: '-' has no digit after it; value 40000 of 50000 "
                             "counts as 0"});
        const std::string stray = withValue(44999, "x");
        cases.push_back({"a letter among the values", stray, 0,
                         positionAt(stray, starts[44999]) +
                             ": warning: 'x' cannot start value 45000 of 50000; values 45000 to "
                             "50000 count as 0 and no query is answered"});
        // A NUL of the file's own stops the reader as the zeros of a lost page do: the file
        // is asked, and holds it.
        const std::string nul = withValue(44999, std::string(1, '\0'));
        cases.push_back({"a NUL among the values", nul, 0,
                         positionAt(nul, starts[44999]) +
                             ": warning: '\\0' cannot start value 45000 of 50000; values 45000 "
                             "to 50000 count as 0 and no query is answered"});
        cases.push_back({"a value outside the band", withValue(47000, "1000000001"), 1,
                         " value 1000000001 at position 47001 is outside the band "
                         "[-1000000000, 1000000000]"});
    }
    {
        const std::string ends = clean + "\n3\n5 ";
        cases.push_back({"the input ends among the tolerances", ends, 0,
                         positionAt(ends, ends.size()) +
                             ": warning: input ends after 1 of 3 tolerances; queries 2 to 3 "
                             "take tolerance 5, the last one read"});
        cases.push_back({"a tolerance beyond 32 bits", clean + "\n3\n0 -2147483649 x", 1,
                         " tolerance -2147483649 of query 2 is outside the 32-bit range "
                         "[-2147483648, 2147483647]"});
        // No slack after the file's last byte in its page, and a digit there.
        std::string whole = clean + "\n2\n0";
        whole.append((4096 - (whole.size() + 6) % 4096) % 4096, ' ');
        whole += "\n1000";
        cases.push_back({"a whole number of pages, a digit last", whole, 0, ""});
    }
    {
        // Values with many leading zeros, past the mapping's window, a lone sign at its end.
        std::mt19937 padded(24);
        std::vector<std::string> longValues = bandValues(padded, 60000, 140);
        const std::string text = joinedValues(longValues, starts);
        const std::size_t window = MappedInput::kWindow;
        const auto at = std::upper_bound(starts.begin(), starts.end(), window) - starts.begin() - 1;
        longValues[static_cast<std::size_t>(at)] = "-";
        const std::string signed_ = joinedValues(longValues, starts) + queries;
        cases.push_back({"values past the window, a lone sign at its end", signed_, 0,
                         positionAt(signed_, starts[static_cast<std::size_t>(at)]) +
                             ": warning: '-' has no digit after it; value " +
                             std::to_string(at + 1) + " of 60000 counts as 0"});
    }
    for (const Case& c : cases) {
        ASSERT_GT(c.input.size(), MappedInput::kLeast) << c.name;
        Sandbox sandbox;
        sandbox.writeFile("e.in", c.input);
        const RunResult mapped = sandbox.run();
        const RunResult piped = sandbox.runWith({"-", "-"}, Sandbox::Feed::pipe, c.input);
        const std::string expected = c.message.empty() ? "" : kWarning + c.message + "\n";
        EXPECT_EQ(mapped.exitStatus, c.exitStatus) << c.name;
        EXPECT_EQ(piped.exitStatus, c.exitStatus) << c.name;
        EXPECT_EQ(mapped.standardError, expected) << c.name;
        std::string pipedError = piped.standardError;
        const std::string label = "standard input";
        if (const std::size_t at = pipedError.find(label); at != std::string::npos) {
            pipedError.replace(at, label.size(), "e.in");
        }
        EXPECT_EQ(pipedError, expected) << c.name;
        const std::string answers = sandbox.readFile("e.out");
        EXPECT_EQ(firstDifference(answers, piped.standardOutput), "") << c.name;
        if (c.exitStatus == 0 && c.message.find("no query is answered") == std::string::npos) {
            EXPECT_NE(answers, "") << c.name;
        }
    }
}

// Standard input a regular file whose first bytes were read by another program before: it
// is mapped from where that one left it, and reads as those bytes through a pipe, positions
// counted from there.
TEST(BatchIoTest, AMappedStandardInputReadsFromWhereItWasLeft) {
    std::mt19937 random(25);
    std::vector<std::string> values = bandValues(random, 40000, 0);
    values[30000] = "+";
    std::vector<std::size_t> starts;
    const std::string input = joinedValues(values, starts) + "\n2\n5 7\n";
    ASSERT_GT(input.size(), std::size_t{256} << 10U);
    // Not a whole number of pages, so that the mapping starts before the first byte read.
    const std::string skipped = std::string(4999, '#') + "\n";
    const Sandbox sandbox;
    const RunResult mapped = sandbox.runWith(
        {"-", "-"}, Sandbox::Feed::file, skipped + input,
        {"/bin/sh", "-c", "dd bs=5000 count=1 of=/dev/null 2>/dev/null && exec \"$0\" \"$@\""});
    const RunResult piped = sandbox.runWith({"-", "-"}, Sandbox::Feed::pipe, input);
    const std::string warning =
        "stable_stretch: standard input:" + positionAt(input, starts[30000]) +
        ": warning: '+' has no digit after it; value 30001 of 40000 "
        "counts as 0\n";
    EXPECT_EQ(mapped.exitStatus, 0);
    EXPECT_EQ(mapped.standardError, warning);
    EXPECT_EQ(piped.standardError, warning);
    EXPECT_NE(mapped.standardOutput, "");
    EXPECT_EQ(firstDifference(mapped.standardOutput, piped.standardOutput), "");
}

}  // namespace
}  // namespace stable_stretch::testing
