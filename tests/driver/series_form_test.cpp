// The series form end to end: the built program given tolerances by -t against the e.in form
// on the same values scaled by hand, at every scale; the refusals with the line and column of
// the word; the tolerances' forms on the command line; the output left as it was by a failed
// run.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/address_limit.hpp"
#include "support/decimal_comparison.hpp"
#include "support/decimal_writer.hpp"
#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

constexpr const char* kTryHelp = "Try 'stable_stretch --help' for more information.\n";
constexpr const char* kBand = "the band [-1000000000, 1000000000]";

// The largest whole number at most `text` times 10^scale, by 128-bit arithmetic on its
// digits, clamped to 32 bits as the e.in form holds a tolerance. `text` has at most 30
// digits.
__extension__ using Wide = __int128;

std::int64_t scaledByHand(const std::string& text, std::uint64_t scale) {
    const bool negative = text[0] == '-';
    const std::size_t point = text.find('.');
    std::string digits;
    std::uint64_t fraction = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits += text[i];
            fraction += point != std::string::npos && i > point ? 1 : 0;
        }
    }
    Wide value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
    }
    Wide divisor = 1;
    for (; fraction > scale; --fraction) {
        divisor *= 10;
    }
    for (; scale > fraction && value < (Wide{1} << 64); --scale) {
        value *= 10;
    }
    // The floor: down for a positive value, away from zero for a negative one.
    value = negative ? -((value + divisor - 1) / divisor) : value / divisor;
    constexpr std::int64_t kHighest = 2147483647;
    return static_cast<std::int64_t>(
        value > kHighest ? kHighest : (value < -kHighest - 1 ? -kHighest - 1 : value));
}

TEST(SeriesFormTest, ScalesToleranceByHandAsExpected) {
    EXPECT_EQ(scaledByHand("0.5", 2), 50);
    EXPECT_EQ(scaledByHand("0.129", 2), 12);
    EXPECT_EQ(scaledByHand("-0.001", 2), -1);
    EXPECT_EQ(scaledByHand("-0", 3), 0);
    EXPECT_EQ(scaledByHand("99999999999", 0), 2147483647);
    EXPECT_EQ(scaledByHand("-3.5", 0), -4);
}

// The e.in form of `values` (already scaled) and `tolerances` scaled by 10^scale.
std::string inputFile(const std::vector<std::int32_t>& values,
                      const std::vector<std::string>& tolerances, std::uint64_t scale) {
    std::string text = std::to_string(values.size()) + "\n";
    for (const std::int32_t value : values) {
        text += std::to_string(value) + "\n";
    }
    text += std::to_string(tolerances.size()) + "\n";
    for (const std::string& tolerance : tolerances) {
        text += std::to_string(scaledByHand(tolerance, scale)) + "\n";
    }
    return text;
}

// `tolerances` as the command line gives them, in each of the ways getopt takes a value.
std::vector<std::string> toleranceArguments(const std::vector<std::string>& tolerances,
                                            std::mt19937& random) {
    std::vector<std::string> arguments;
    for (const std::string& tolerance : tolerances) {
        switch (random() % 5) {
            case 0:
                arguments.insert(arguments.end(), {"-t", tolerance});
                break;
            case 1:
                arguments.push_back("-t" + tolerance);
                break;
            case 2:
                arguments.push_back("--tolerance=" + tolerance);
                break;
            case 3:
                arguments.insert(arguments.end(), {"--tolerance", tolerance});
                break;
            default:
                arguments.insert(arguments.end(), {"--tol", tolerance});
                break;
        }
    }
    return arguments;
}

// Tolerances as users may write them: within the series' range or beyond it, with fewer,
// as many or more fraction digits than the series, negative, zero, far beyond 32 bits once
// scaled.
std::vector<std::string> someTolerances(DecimalWriter& writer, std::uint64_t scale) {
    std::vector<std::string> tolerances;
    const std::size_t count = 1 + writer.pick(6);
    for (std::size_t i = 0; i < count; ++i) {
        const auto fraction = static_cast<unsigned>(writer.pick(scale + 4));
        // 1 to 12 digits.
        std::uint64_t below = 10;
        for (std::size_t digits = writer.pick(12); digits > 0; --digits) {
            below *= 10;
        }
        const auto magnitude = static_cast<std::int64_t>(1 + writer.pick(below - 1));
        tolerances.push_back(
            writer.write(writer.pick(10) == 0 ? 0 : magnitude, fraction, writer.pick(8) == 0));
    }
    return tolerances;
}

// For each scale from 0 to 12, series of values written at that scale (as a logger writes
// them) or at any shorter one, answered by -t through a pipe or from a file and by the e.in
// form on the values and tolerances scaled by hand: the answers agree line for line.
TEST(SeriesFormTest, AnswersAsTheIntegerFormOnTheValuesScaledByHand) {
    std::mt19937 random(1415);
    DecimalWriter writer(random);
    for (int round = 0; round < 78; ++round) {
        const auto scale = static_cast<unsigned>(round % 13);
        const bool uniform = writer.pick(2) == 0;
        const std::size_t count = round % 26 == 25 ? 100000 : 1 + writer.pick(2000);
        std::string series;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned fraction = uniform || writer.pick(3) == 0
                                          ? scale
                                          : static_cast<unsigned>(writer.pick(scale + 1));
            series += writer.value(fraction, scale, false) + writer.white();
        }
        const SeriesResult expected = expectedSeries(series, 600010);
        ASSERT_EQ(expected.outcome, SeriesOutcome::complete);
        const std::vector<std::string> tolerances = someTolerances(writer, expected.scale);
        const Sandbox sandbox;
        sandbox.writeFile("e.in", inputFile(expected.values, tolerances, expected.scale));
        sandbox.writeFile("series.txt", series);
        const RunResult integers = sandbox.runWith({"e.in", "-"});
        ASSERT_EQ(integers.exitStatus, 0) << integers.standardError;
        std::vector<std::string> arguments = toleranceArguments(tolerances, random);
        const bool named = writer.pick(2) == 0;
        if (named) {
            arguments.emplace_back("series.txt");
        }
        const RunResult decimals = sandbox.runWith(
            arguments, named ? Sandbox::Feed::heldPipe : Sandbox::Feed::pipe, series);
        const std::string where = "round " + std::to_string(round) + ", scale " +
                                  std::to_string(expected.scale) + ", tolerances " +
                                  ::testing::PrintToString(tolerances);
        EXPECT_EQ(decimals.exitStatus, 0) << where << ": " << decimals.standardError;
        EXPECT_EQ(decimals.standardError, "") << where;
        EXPECT_EQ(decimals.standardOutput, integers.standardOutput) << where;
    }
}

// One refused or warned-about input: the file "data.txt" holds `input`, the program runs
// with `arguments`, and says `message` (after "stable_stretch: ") on standard error.
struct RefusalCase {
    const char* name;
    std::string input;
    std::string message;
    std::vector<std::string> arguments = {"-t", "1", "data.txt", "out.txt"};
    int exitStatus = 1;
    std::string output = {};  // what "out.txt" holds after a run that succeeds
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SeriesRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The message names the file, the line and column of the word, and the word itself; a
// refused series leaves the output as it was, here absent.
TEST_P(SeriesRefusalTest, NamesTheWordWhereItStands) {
    const RefusalCase& c = GetParam();
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", c.input);
    const RunResult result = sandbox.runWith(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.standardError, "stable_stretch: " + c.message + "\n");
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(std::filesystem::exists(sandbox.workDir() / "out.txt"), c.exitStatus == 0);
    if (c.exitStatus == 0) {
        EXPECT_EQ(sandbox.readFile("out.txt"), c.output);
    }
}

const std::string kLongWord(100, 'w');

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesRefusalTest,
    ::testing::Values(
        RefusalCase{"HeaderLine", "timestamp,temperature\n21.37\n",
                    "data.txt:1:1: 'timestamp,temperature' is not a number"},
        RefusalCase{"CommaInsteadOfAPoint", "21.37\n21.40\n21,5\n",
                    "data.txt:3:1: '21,5' is not a number"},
        RefusalCase{"WordInTheMiddleOfALine", "1 2\r\n3 4 x5\r\n",
                    "data.txt:2:5: 'x5' is not a number"},
        RefusalCase{"SeparatorAfterANumber", "21.37;\n", "data.txt:1:1: '21.37;' is not a number"},
        RefusalCase{"Exponent", "1 2.5e3\n", "data.txt:1:3: '2.5e3' is not a number"},
        RefusalCase{"TwoPoints", "1.2.3\n", "data.txt:1:1: '1.2.3' is not a number"},
        RefusalCase{"LonePoint", "1 . 2\n", "data.txt:1:3: '.' is not a number"},
        RefusalCase{"LoneSign", "1 - 2\n", "data.txt:1:3: '-' is not a number"},
        RefusalCase{"ByteOrderMarkInside",
                    "1\n\xEF\xBB\xBF"
                    "2\n",
                    "data.txt:2:1: '\\xEF\\xBB\\xBF2' is not a number"},
        RefusalCase{"Utf8ShownAsIs", "21.5\ncaf\xC3\xA9\n", "data.txt:2:1: 'café' is not a number"},
        RefusalCase{"ControlAndBrokenBytesEscaped", "a\x01\xFF\xC3(\n",
                    "data.txt:1:1: 'a\\x01\\xFF\\xC3(' is not a number"},
        RefusalCase{"NulEscaped", std::string("1 \0x", 4), "data.txt:1:3: '\\0x' is not a number"},
        RefusalCase{"QuoteAndBackslashEscaped", "it's\\\n",
                    "data.txt:1:1: 'it\\'s\\\\' is not a number"},
        RefusalCase{"ReorderingCharacterEscaped",
                    "1 \xE2\x80\xAE"
                    "21\n",
                    "data.txt:1:3: '\\xE2\\x80\\xAE21' is not a number"},
        RefusalCase{"LongWordCutShort", "1\n" + kLongWord + "\n",
                    "data.txt:2:1: '" + kLongWord.substr(0, 48) + "...' is not a number"},
        RefusalCase{"OutsideTheBandOnceScaled", "1\n12345678.901\n",
                    "data.txt:2:1: value 12345678.901 at position 2 is outside " +
                        std::string(kBand) + " once scaled by 10^3"},
        RefusalCase{
            "OutsideTheBand", "1000000001\n",
            "data.txt:1:1: value 1000000001 at position 1 is outside " + std::string(kBand)},
        RefusalCase{"LongNumberCutShort", "7 " + std::string(60, '9') + "\n",
                    "data.txt:1:3: value " + std::string(48, '9') +
                        "... (60 characters) at position 2 is outside " + std::string(kBand)},
        RefusalCase{"EarlierValuePushedOut", "-200000.5\n3\n0.0001\n",
                    "data.txt:3:1: value 0.0001 at position 3 needs a scale of 10^4, which puts "
                    "value -200000.5 at position 1 outside " +
                        std::string(kBand)},
        RefusalCase{"EmptySeries",
                    "",
                    "data.txt: warning: the series is empty; every answer is 1 0",
                    {"-t", "1", "-t", "-1", "data.txt", "out.txt"},
                    0,
                    "1 0\n1 0\n"},
        RefusalCase{"BlankSeries",
                    "\xEF\xBB\xBF\r\n \t\r\n",
                    "data.txt: warning: the series is empty; every answer is 1 0",
                    {"-t", "1", "data.txt", "out.txt"},
                    0,
                    "1 0\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Through a pipe the line and column are counted as the input goes by, across fills.
TEST(SeriesFormTest, PlacesARefusalInAPipeAsInAFile) {
    std::string series;
    for (int i = 0; i < 20000; ++i) {
        series +=
            std::to_string(i % 1000) + "." + std::to_string(i % 10) + (i % 8 == 7 ? "\n" : " ");
    }
    for (const std::size_t at : {65535UL, 65536UL, 65537UL, 100001UL}) {
        std::string input = series;
        input.insert(at, " oops ");
        const Sandbox sandbox;
        sandbox.writeFile("data.txt", input);
        const RunResult named = sandbox.runWith({"-t", "2", "data.txt"});
        const RunResult piped = sandbox.runWith({"-t", "2"}, Sandbox::Feed::pipe, input);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(piped.exitStatus, 1);
        ASSERT_EQ(named.standardError.substr(0, 25), "stable_stretch: data.txt:");
        EXPECT_EQ(piped.standardError,
                  "stable_stretch: standard input:" + named.standardError.substr(25))
            << at;
        EXPECT_NE(named.standardError.find("'oops' is not a number"), std::string::npos);
    }
}

// A series of any length is answered: past 600010 values (once the limit) as below it, and
// one whose tables the memory cannot hold is refused with what it needs.
TEST(SeriesFormTest, AnswersASeriesOfAnyLength) {
    std::string series;
    for (int i = 0; i < 600012; ++i) {
        series += i == 600011 ? "9\n" : "1.5\n";
    }
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", series);
    const RunResult result = sandbox.runWith({"-t", "1", "-t", "7.5", "data.txt"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "1 600011\n1 600012\n");
    if (sanitizerBeyondAddressLimits() != nullptr) {
        return;
    }
    const RunResult limited =
        sandbox.runWith({"-t", "1", "data.txt"}, Sandbox::Feed::heldPipe, "",
                        {"/bin/sh", "-c", "ulimit -v 16000 && exec \"$0\" \"$@\""});
    EXPECT_EQ(limited.exitStatus, 1);
    EXPECT_EQ(limited.standardError,
              "stable_stretch: data.txt: sequence length 600012 needs 16 MiB of memory: Cannot "
              "allocate memory\n");
    EXPECT_EQ(limited.standardOutput, "");
}

// Every entry of the work directory: a file's content or "<directory>".
std::map<std::string, std::string> snapshot(const Sandbox& sandbox) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.workDir())) {
        const std::string name = entry.path().filename().string();
        entries[name] = entry.is_directory() ? "<directory>" : sandbox.readFile(name);
    }
    return entries;
}

// A command line and what it must do: exit status, standard output and error, and the files
// it leaves (name and content; unlisted files unchanged).
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string standardOutput;
    std::string standardError;
    std::map<std::string, std::string> after = {};
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class SeriesCommandLineTest : public ::testing::TestWithParam<CommandCase> {};

constexpr const char* kSeries = "1.5 2 2.25 4\n";
constexpr const char* kKept = "kept answers\n";

// The directory holds "data.txt" (kSeries), "bad.txt" (a header line, then kSeries),
// "out.txt" (answers kept from before) and a directory "dir"; standard input is kSeries
// through a pipe.
TEST_P(SeriesCommandLineTest, BehavesAsAGnuFilter) {
    const CommandCase& c = GetParam();
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", kSeries);
    sandbox.writeFile("bad.txt", std::string("reading\n") + kSeries);
    sandbox.writeFile("out.txt", kKept);
    std::filesystem::create_directory(sandbox.workDir() / "dir");
    std::map<std::string, std::string> want = snapshot(sandbox);
    for (const auto& [name, content] : c.after) {
        want[name] = content;
    }
    const RunResult result = sandbox.runWith(c.arguments, Sandbox::Feed::pipe, kSeries);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(snapshot(sandbox), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesCommandLineTest,
    ::testing::Values(
        // Every way getopt gives an option its value; the answers in the order given.
        CommandCase{"ShortOptionAndValue", {"-t", "0.25"}, 0, "2 3\n", ""},
        CommandCase{"ShortOptionJoined", {"-t0.25", "-t1"}, 0, "2 3\n1 3\n", ""},
        CommandCase{"LongOptionWithEquals", {"--tolerance=2.5"}, 0, "1 4\n", ""},
        CommandCase{"LongOptionAndValue", {"--tolerance", "2.5"}, 0, "1 4\n", ""},
        CommandCase{"LongOptionShortened", {"--tol=0", "--to", "0.75"}, 0, "1 1\n1 3\n", ""},
        CommandCase{"LongOptionAmbiguous",
                    {"--t", "0.75"},
                    2,
                    "",
                    "stable_stretch: option '--t' is ambiguous; possibilities: '--tolerance' "
                    "'--threads'\nTry 'stable_stretch --help' for more information.\n"},
        CommandCase{"NegativeValueAfterTheOption", {"-t", "-0.5"}, 0, "1 0\n", ""},
        CommandCase{"NegativeZero", {"-t", "-0"}, 0, "1 1\n", ""},
        CommandCase{
            "PointForms", {"-t", ".75", "-t", "+1.", "-t", "1.00"}, 0, "1 3\n1 3\n1 3\n", ""},
        CommandCase{"HugeTolerance", {"-t", "123456789012345678901234567890.5"}, 0, "1 4\n", ""},
        CommandCase{"OptionsAmongOperands", {"data.txt", "-t", "1", "-"}, 0, "1 3\n", ""},
        CommandCase{"NamedOutput", {"-t", "1", "-", "new.txt"}, 0, "", "", {{"new.txt", "1 3\n"}}},
        CommandCase{"OutputReplaced",
                    {"-t", "1", "data.txt", "out.txt"},
                    0,
                    "",
                    "",
                    {{"out.txt", "1 3\n"}}},
        CommandCase{"EndOfOptions", {"-t", "1", "--", "data.txt"}, 0, "1 3\n", ""},
        // Usage errors: one line naming the fault, the hint, status 2, no file touched.
        CommandCase{"MissingShortValue",
                    {"data.txt", "-t"},
                    2,
                    "",
                    std::string("stable_stretch: option requires an argument -- 't'\n") + kTryHelp},
        CommandCase{
            "MissingLongValue",
            {"--tol"},
            2,
            "",
            std::string("stable_stretch: option '--tolerance' requires an argument\n") + kTryHelp},
        CommandCase{"NotADecimal",
                    {"-t", "abc", "-t", "1"},
                    2,
                    "",
                    std::string("stable_stretch: invalid tolerance 'abc'\n") + kTryHelp},
        CommandCase{"EmptyValue",
                    {"--tolerance="},
                    2,
                    "",
                    std::string("stable_stretch: invalid tolerance ''\n") + kTryHelp},
        CommandCase{"Exponent",
                    {"-t1e3"},
                    2,
                    "",
                    std::string("stable_stretch: invalid tolerance '1e3'\n") + kTryHelp},
        CommandCase{"WhiteSpaceInTheValue",
                    {"-t", " 1"},
                    2,
                    "",
                    std::string("stable_stretch: invalid tolerance ' 1'\n") + kTryHelp},
        CommandCase{"EndOfOptionsTakenAsTheValue",
                    {"-t", "--", "data.txt"},
                    2,
                    "",
                    std::string("stable_stretch: invalid tolerance '--'\n") + kTryHelp},
        CommandCase{"RefusedToleranceBeforeHelp",
                    {"-t", "x", "--help"},
                    2,
                    "",
                    std::string("stable_stretch: invalid tolerance 'x'\n") + kTryHelp},
        CommandCase{"ThirdOperand",
                    {"-t", "1", "a", "b", "c"},
                    2,
                    "",
                    std::string("stable_stretch: extra operand 'c'\n") + kTryHelp},
        // Failed runs leave the output as it was, or absent.
        CommandCase{"RefusedSeriesKeepsTheOutput",
                    {"-t", "1", "bad.txt", "out.txt"},
                    1,
                    "",
                    "stable_stretch: bad.txt:1:1: 'reading' is not a number\n"},
        CommandCase{"RefusedSeriesCreatesNoOutput",
                    {"-t", "1", "bad.txt", "new.txt"},
                    1,
                    "",
                    "stable_stretch: bad.txt:1:1: 'reading' is not a number\n"},
        CommandCase{"RefusedSeriesWritesNothing",
                    {"-t", "1", "bad.txt"},
                    1,
                    "",
                    "stable_stretch: bad.txt:1:1: 'reading' is not a number\n"},
        CommandCase{"MissingInput",
                    {"-t", "1", "nope.txt", "new.txt"},
                    1,
                    "",
                    "stable_stretch: nope.txt: No such file or directory\n"},
        CommandCase{"InputIsADirectory",
                    {"-t", "1", "dir", "out.txt"},
                    1,
                    "",
                    "stable_stretch: dir: Is a directory\n"},
        CommandCase{"OutputIsTheInput",
                    {"-t", "1", "data.txt", "./data.txt"},
                    1,
                    "",
                    "stable_stretch: ./data.txt: is the same file as data.txt\n"},
        CommandCase{"OutputIsADirectory",
                    {"-t", "1", "data.txt", "dir"},
                    1,
                    "",
                    "stable_stretch: dir: Is a directory\n"},
        CommandCase{"OutputFull",
                    {"-t", "1", "data.txt", "/dev/full"},
                    1,
                    "",
                    "stable_stretch: /dev/full: No space left on device\n"}),
    [](const ::testing::TestParamInfo<CommandCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Standard output bound by the shell: appending the answers to the input is refused, the
// input left as it was.
TEST(SeriesFormTest, RefusesStandardOutputAppendedToTheInput) {
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", kSeries);
    const RunResult result = sandbox.runWith({"-t", "1", "data.txt"}, Sandbox::Feed::heldPipe, "",
                                             {"/bin/sh", "-c", "exec \"$0\" \"$@\" >> data.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError,
              "stable_stretch: standard output: is the same file as data.txt\n");
    EXPECT_EQ(sandbox.readFile("data.txt"), kSeries);
}

// The other form's mends hold in this one too: a "-" naming a stream closed at start is an
// error, a name with a control character is shown escaped, and a write stopped by a file-size
// limit leaves whole lines.
TEST(SeriesFormTest, KeepsTheFilesAsTheOtherFormDoes) {
    struct Case {
        const char* script;
        std::vector<std::string> arguments;
        std::string standardError;
    };
    const Case cases[] = {
        {"exec \"$0\" \"$@\" >&-",
         {"-t", "1", "data.txt", "-"},
         "stable_stretch: standard output: Bad file descriptor\n"},
        {"exec \"$0\" \"$@\" <&-",
         {"-t", "1"},
         "stable_stretch: standard input: Bad file descriptor\n"},
        {"exec \"$0\" \"$@\"",
         {"-t", "1", "no\nsuch"},
         "stable_stretch: no\\nsuch: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Sandbox sandbox;
        sandbox.writeFile("data.txt", kSeries);
        const RunResult result =
            sandbox.runWith(c.arguments, Sandbox::Feed::heldPipe, "", {"/bin/sh", "-c", c.script});
        EXPECT_EQ(result.exitStatus, 1) << c.script;
        EXPECT_EQ(result.standardError, c.standardError) << c.script;
        EXPECT_EQ(result.standardOutput, "") << c.script;
    }
    // 4096 answer lines of "1 4096" (7 bytes) against a limit of 4 KiB: the write stops
    // inside a line.
    std::vector<std::string> arguments;
    std::string series;
    for (int i = 0; i < 4096; ++i) {
        arguments.insert(arguments.end(), {"-t", std::to_string(4096 + i)});
        series += std::to_string(i % 2 == 0 ? 0 : 4096) + "\n";
    }
    arguments.insert(arguments.end(), {"data.txt", "out.txt"});
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", series);
    const RunResult limited =
        sandbox.runWith(arguments, Sandbox::Feed::heldPipe, "",
                        {"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\""});
    EXPECT_EQ(limited.exitStatus, 1);
    EXPECT_EQ(limited.standardError, "stable_stretch: out.txt: File too large\n");
    const std::string written = sandbox.readFile("out.txt");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
}

}  // namespace
}  // namespace stable_stretch::testing
