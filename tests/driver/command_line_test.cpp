// The built program's command line, end to end: options, operands, standard streams, and the
// refusals and warnings naming the files as given.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

constexpr const char* kExample = "5\n1 3 2 5 4\n2\n1 3\n";
constexpr const char* kExampleAnswer = "2 3\n2 5\n";
constexpr const char* kTryHelp = "Try 'stable_stretch --help' for more information.\n";
constexpr const char* kKept = "kept answers\n";

// Every entry of the work directory: a file's content, a link's target, or "<directory>".
std::map<std::string, std::string> snapshot(const Sandbox& sandbox) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.workDir())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "<directory>";
        } else {
            entries[name] = sandbox.readFile(name);
        }
    }
    return entries;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string standardOutput;  // compared whole, or only its start when `outputStarts`
    std::string standardError;
    // The files the run must leave, name and content; an empty list: nothing may change.
    std::map<std::string, std::string> after = {};
    Sandbox::Feed feed = Sandbox::Feed::heldPipe;
    std::string standardInput = {};
    bool outputStarts = false;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

// The directory holds "e.in" (the example), "e.out" (an answer kept from before), a
// "data.txt" (the example again), a file named "-x" (the example), a link "link.txt" to
// "data.txt" and a directory "dir".
TEST_P(CommandLineTest, BehavesAsAGnuTool) {
    const CommandCase& c = GetParam();
    Sandbox sandbox;
    sandbox.writeFile("e.in", kExample);
    sandbox.writeFile("e.out", kKept);
    sandbox.writeFile("data.txt", kExample);
    sandbox.writeFile("-x", kExample);
    std::filesystem::create_symlink("data.txt", sandbox.workDir() / "link.txt");
    std::filesystem::create_directory(sandbox.workDir() / "dir");
    std::map<std::string, std::string> want = snapshot(sandbox);
    for (const auto& [name, content] : c.after) {
        want[name] = content;
    }
    const RunResult result = sandbox.runWith(c.arguments, c.feed, c.standardInput);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    if (c.outputStarts) {
        EXPECT_EQ(result.standardOutput.substr(0, c.standardOutput.size()), c.standardOutput);
    } else {
        EXPECT_EQ(result.standardOutput, c.standardOutput);
    }
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(snapshot(sandbox), want);
}

const std::string kVersionLine = std::string("stable_stretch ") + STABLE_STRETCH_VERSION + "\n";
const std::string kUsage =
    "Usage: stable_stretch [-T N] [--strict] -t TOL [-t TOL]... [INPUT [OUTPUT]]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        // Help and version touch no file, whatever else the line holds.
        CommandCase{"Help", {"--help"}, 0, kUsage, "", {}, {}, {}, true},
        CommandCase{"HelpByPrefix", {"--he"}, 0, kUsage, "", {}, {}, {}, true},
        CommandCase{"HelpAfterOperands",
                    {"data.txt", "out.txt", "--help"},
                    0,
                    kUsage,
                    "",
                    {},
                    {},
                    {},
                    true},
        CommandCase{
            "HelpBeforeAnExtraOperand", {"--help", "a", "b", "c"}, 0, kUsage, "", {}, {}, {}, true},
        CommandCase{"Version", {"--version"}, 0, kVersionLine, "", {}, {}, {}, true},
        CommandCase{"VersionByPrefix", {"--v"}, 0, kVersionLine, "", {}, {}, {}, true},
        CommandCase{
            "FirstOptionDecides", {"--version", "--help"}, 0, kVersionLine, "", {}, {}, {}, true},
        // Usage errors: one line naming the fault, the hint, status 2, no file touched.
        CommandCase{"UnknownLongOption",
                    {"--frobnicate"},
                    2,
                    "",
                    std::string("stable_stretch: unrecognized option '--frobnicate'\n") + kTryHelp},
        CommandCase{"AmbiguousOrEmptyLongOption",
                    {"---"},
                    2,
                    "",
                    std::string("stable_stretch: unrecognized option '---'\n") + kTryHelp},
        CommandCase{"UnknownShortOption",
                    {"-x"},
                    2,
                    "",
                    std::string("stable_stretch: invalid option -- 'x'\n") + kTryHelp},
        CommandCase{"ShortOptionsAreNotHelp",
                    {"-h"},
                    2,
                    "",
                    std::string("stable_stretch: invalid option -- 'h'\n") + kTryHelp},
        CommandCase{
            "OptionWithAValue",
            {"--help=yes"},
            2,
            "",
            std::string("stable_stretch: option '--help' doesn't allow an argument\n") + kTryHelp},
        CommandCase{"UnknownOptionBeforeHelp",
                    {"--bogus", "--help"},
                    2,
                    "",
                    std::string("stable_stretch: unrecognized option '--bogus'\n") + kTryHelp},
        CommandCase{"UnknownOptionAfterOperands",
                    {"data.txt", "out.txt", "--bogus"},
                    2,
                    "",
                    std::string("stable_stretch: unrecognized option '--bogus'\n") + kTryHelp},
        CommandCase{"ThirdOperand",
                    {"data.txt", "out.txt", "more.txt"},
                    2,
                    "",
                    std::string("stable_stretch: extra operand 'more.txt'\n") + kTryHelp},
        CommandCase{"ThirdOperandAfterTheEndOfOptions",
                    {"--", "a", "b", "--help"},
                    2,
                    "",
                    std::string("stable_stretch: extra operand '--help'\n") + kTryHelp},
        // Operands: the files named instead of e.in and e.out.
        CommandCase{"NoOperands", {}, 0, "", "", {{"e.out", kExampleAnswer}}},
        CommandCase{"NamedInput", {"data.txt"}, 0, "", "", {{"e.out", kExampleAnswer}}},
        CommandCase{"NamedInputAndOutput",
                    {"data.txt", "answers.txt"},
                    0,
                    "",
                    "",
                    {{"answers.txt", kExampleAnswer}}},
        CommandCase{
            "OutputReplacesAFile", {"data.txt", "e.in"}, 0, "", "", {{"e.in", kExampleAnswer}}},
        CommandCase{
            "EndOfOptionsThenADashName", {"--", "-x"}, 0, "", "", {{"e.out", kExampleAnswer}}},
        CommandCase{"EndOfOptionsTwice", {"--", "-x", "--"}, 0, "", "", {{"--", kExampleAnswer}}},
        CommandCase{"OperandsAroundTheEndOfOptions",
                    {"data.txt", "--", "-y"},
                    0,
                    "",
                    "",
                    {{"-y", kExampleAnswer}}},
        // "-" is standard input or standard output, through a pipe or a file.
        CommandCase{"StandardInputThroughAPipe",
                    {"-", "out.txt"},
                    0,
                    "",
                    "",
                    {{"out.txt", kExampleAnswer}},
                    Sandbox::Feed::pipe,
                    "5 1 3 2 5 4 2 1 3"},
        CommandCase{"StandardInputFromAFile",
                    {"-"},
                    0,
                    "",
                    "",
                    {{"e.out", kExampleAnswer}},
                    Sandbox::Feed::file,
                    "5 1 3 2 5 4 2 1 3"},
        CommandCase{"StandardOutput", {"data.txt", "-"}, 0, kExampleAnswer, ""},
        CommandCase{"BothStandardStreams",
                    {"-", "-"},
                    0,
                    kExampleAnswer,
                    "",
                    {},
                    Sandbox::Feed::pipe,
                    "5 1 3 2 5 4 2 1 3"},
        CommandCase{"EmptyStandardInput",
                    {"-", "-"},
                    0,
                    "",
                    "stable_stretch: standard input:1:1: warning: input ends before the sequence "
                    "length; the sequence is empty and no query is answered\n",
                    {},
                    Sandbox::Feed::pipe},
        // Refusals name the files as given, and standard input and output by name.
        CommandCase{"MissingInput",
                    {"nope.txt", "out.txt"},
                    1,
                    "",
                    "stable_stretch: nope.txt: No such file or directory\n",
                    {{"out.txt", ""}}},
        CommandCase{
            "InputIsADirectory", {"dir", "-"}, 1, "", "stable_stretch: dir: Is a directory\n"},
        CommandCase{"OutputInAMissingDirectory",
                    {"data.txt", "no/out.txt"},
                    1,
                    "",
                    "stable_stretch: no/out.txt: No such file or directory\n"},
        CommandCase{"OutputIsADirectory",
                    {"data.txt", "dir"},
                    1,
                    "",
                    "stable_stretch: dir: Is a directory\n"},
        CommandCase{"SameFile",
                    {"data.txt", "data.txt"},
                    1,
                    "",
                    "stable_stretch: data.txt: is the same file as data.txt\n"},
        CommandCase{"SameFileThroughALink",
                    {"data.txt", "link.txt"},
                    1,
                    "",
                    "stable_stretch: link.txt: is the same file as data.txt\n"},
        CommandCase{"SameFileThroughAPath",
                    {"e.in", "./e.in"},
                    1,
                    "",
                    "stable_stretch: ./e.in: is the same file as e.in\n"},
        CommandCase{"OutputFull",
                    {"data.txt", "/dev/full"},
                    1,
                    "",
                    "stable_stretch: /dev/full: No space left on device\n"},
        CommandCase{"StandardInputWarning",
                    {"-", "-"},
                    0,
                    "1 1\n1 1\n",
                    "stable_stretch: standard input:2:5: warning: '.' cannot start tolerance 2 "
                    "of 2; query 2 takes tolerance 0, the last one read\n",
                    {},
                    Sandbox::Feed::pipe,
                    "2 1 5\n2 0 .5\n"},
        // A name or an argument is shown escaped, so the message stays one line.
        CommandCase{"ExtraOperandWithALineEnd",
                    {"a", "b", "c\nd"},
                    2,
                    "",
                    std::string("stable_stretch: extra operand 'c\\nd'\n") + kTryHelp},
        CommandCase{
            "UnknownOptionWithControlCharacters",
            {"--x\ty\x1B[2J\\"},
            2,
            "",
            std::string("stable_stretch: unrecognized option '--x\\ty\\x1B[2J\\\\'\n") + kTryHelp},
        CommandCase{"InvalidOptionByteOfAUtf8Character",
                    {"-\xC3\xA9"},
                    2,
                    "",
                    std::string("stable_stretch: invalid option -- '\\xC3'\n") + kTryHelp},
        CommandCase{"OptionWithAValueAndAnEscape",
                    {"--\x1B=1"},
                    2,
                    "",
                    std::string("stable_stretch: unrecognized option '--\\x1B=1'\n") + kTryHelp},
        CommandCase{"MissingInputNamedWithControlCharacters",
                    {"a\nb\x1B\x7F.txt", "out.txt"},
                    1,
                    "",
                    "stable_stretch: a\\nb\\x1B\\x7F.txt: No such file or directory\n",
                    {{"out.txt", ""}}},
        CommandCase{"MissingInputNamedInUtf8AndLatin1",
                    {"donn\xC3\xA9"
                     "es-caf\xE9.txt",
                     "out.txt"},
                    1,
                    "",
                    "stable_stretch: donn\xC3\xA9"
                    "es-caf\\xE9.txt: No such file or directory\n",
                    {{"out.txt", ""}}},
        CommandCase{"OutputInAMissingDirectoryNamedWithABackslash",
                    {"data.txt", "no\\\r/out.txt"},
                    1,
                    "",
                    "stable_stretch: no\\\\\\r/out.txt: No such file or directory\n"},
        CommandCase{"DashNameWithoutTheEndOfOptions",
                    {"-x", "-"},
                    2,
                    "",
                    std::string("stable_stretch: invalid option -- 'x'\n") + kTryHelp}),
    [](const ::testing::TestParamInfo<CommandCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// The sequence 1, 2, 3 and `count` queries of tolerance 2, each answered "1 3".
std::string manyQueries(int count) {
    std::string input = "3 1 2 3 " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        input += "2\n";
    }
    return input;
}

// A file-size limit stops the writing with a message, not a signal.
TEST(CommandLineLimitsTest, FileSizeLimitIsAWriteFailure) {
    Sandbox sandbox;
    sandbox.writeFile("e.in", manyQueries(5000));  // 20000 bytes of answers
    // "ulimit -f 4" allows a few kilobytes in any shell's unit of blocks.
    const RunResult result = sandbox.runWith(
        {}, Sandbox::Feed::heldPipe, "", {"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\""});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "stable_stretch: e.out: File too large\n");
    const std::string kept = sandbox.readFile("e.out");
    EXPECT_LT(kept.size(), 20000U);
    std::string answers;
    for (int i = 0; i < 5000; ++i) {
        answers += "1 3\n";
    }
    EXPECT_EQ(kept, answers.substr(0, kept.size()));
}

// Runs where a shell binds standard output (or closes a standard stream) before the program
// starts.
TEST(CommandLineLimitsTest, StandardOutputAsTheShellBindsIt) {
    struct Case {
        const char* redirection;  // what the shell does to the standard streams
        std::vector<std::string> arguments;
        int exitStatus;
        std::string standardError;
        std::string dataAfter;  // what "data.txt" holds after the run
    };
    const Case cases[] = {
        {"> /dev/full",
         {"--help"},
         1,
         "stable_stretch: standard output: No space left on device\n",
         kExample},
        {"> /dev/full",
         {"--version"},
         1,
         "stable_stretch: standard output: No space left on device\n",
         kExample},
        {"> /dev/full",
         {"data.txt", "-"},
         1,
         "stable_stretch: standard output: No space left on device\n",
         kExample},
        // Appending the answers to the input itself would read what is being written.
        {">> data.txt",
         {"data.txt", "-"},
         1,
         "stable_stretch: standard output: is the same file as data.txt\n",
         kExample},
        {"< data.txt >> data.txt",
         {"-", "-"},
         1,
         "stable_stretch: standard output: is the same file as standard input\n",
         kExample},
        {">> answers.txt", {"data.txt", "-"}, 0, "", kExample},
        // A "-" naming a stream closed at start names nothing: refused, neither read nor
        // written as an empty file, while named files still never take its place.
        {">&-",
         {"--version"},
         1,
         "stable_stretch: standard output: Bad file descriptor\n",
         kExample},
        {">&-",
         {"data.txt", "-"},
         1,
         "stable_stretch: standard output: Bad file descriptor\n",
         kExample},
        {">&- 2>&-", {"data.txt", "-"}, 1, "", kExample},
        {"<&-", {"-", "data.txt"}, 1, "stable_stretch: standard input: Bad file descriptor\n", ""},
        {"<&- >&-",
         {"-", "-"},
         1,
         "stable_stretch: standard input: Bad file descriptor\n"
         "stable_stretch: standard output: Bad file descriptor\n",
         kExample},
    };
    for (const Case& c : cases) {
        Sandbox sandbox;
        sandbox.writeFile("data.txt", kExample);
        const std::string script = std::string("exec \"$0\" \"$@\" ") + c.redirection;
        const RunResult result =
            sandbox.runWith(c.arguments, Sandbox::Feed::file, kExample, {"/bin/sh", "-c", script});
        const std::string where = std::string(c.redirection) + " " + c.arguments[0];
        EXPECT_EQ(result.exitStatus, c.exitStatus) << where;
        EXPECT_EQ(result.standardError, c.standardError) << where;
        EXPECT_EQ(sandbox.readFile("data.txt"), c.dataAfter) << where;
    }
}

// A pipe is read once, in fills of whatever size it gives, and a file is read again: the
// warning must place the problem alike, wherever it falls against the 64 KiB fills.
TEST(CommandLineWarningTest, PipeAndFileAgreeAcrossFills) {
    // 30000 values on lines of ten, "1234 " each: the problem lands past the first fill.
    std::string values;
    for (int i = 0; i < 30000; ++i) {
        values += i % 10 == 9 ? "1234\n" : "1234 ";
    }
    for (const std::size_t at : {65534UL, 65535UL, 65536UL, 65537UL, 100001UL}) {
        for (const std::string_view problem : {"- ", "x", "+-"}) {
            std::string text = "30000\n" + values + "1\n0\n";
            text.insert(at, problem);
            const Sandbox sandbox;
            sandbox.writeFile("e.in", text);
            const RunResult named = sandbox.runWith({"e.in", "-"});
            const RunResult file = sandbox.runWith({"-", "-"}, Sandbox::Feed::file, text);
            const RunResult piped = sandbox.runWith({"-", "-"}, Sandbox::Feed::pipe, text);
            const std::string where = "at " + std::to_string(at) + " " + std::string(problem);
            ASSERT_EQ(std::count(named.standardError.begin(), named.standardError.end(), '\n'), 1)
                << where << ": " << named.standardError;
            const std::string message =
                named.standardError.substr(named.standardError.find(':', 16));
            EXPECT_EQ(file.standardError, "stable_stretch: standard input" + message) << where;
            EXPECT_EQ(piped.standardError, "stable_stretch: standard input" + message) << where;
            EXPECT_EQ(piped.standardOutput, named.standardOutput) << where;
            EXPECT_EQ(file.standardOutput, named.standardOutput) << where;
        }
    }
}

// A warning names the file escaped, and is never cut, however long its path.
TEST(CommandLineWarningTest, NamesTheFileEscapedAndWhole) {
    const std::string kMessage =
        ":1:7: warning: '-' has no digit after it; value 3 counts as 0 and no query is answered\n";
    const Sandbox sandbox;
    // Eight folders of 250 characters: a path of some 2000 bytes.
    std::string deep;
    for (int i = 0; i < 8; ++i) {
        deep += std::string(250, static_cast<char>('a' + i)) + "/";
        std::filesystem::create_directory(sandbox.workDir() / deep);
    }
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"e\n.in", "e\\n.in"},
        {"\x1B]0;title\a\\\xFF", "\\x1B]0;title\\a\\\\\\xFF"},
        {deep + "data \xC3\xA9.txt", deep + "data \xC3\xA9.txt"},
        {deep + "\r", deep + "\\r"},
    };
    for (const Case& c : cases) {
        sandbox.writeFile(c.name, "3 1 2 -");
        const RunResult result = sandbox.runWith({c.name, "-"});
        EXPECT_EQ(result.exitStatus, 0) << c.shown;
        EXPECT_EQ(result.standardError, "stable_stretch: " + c.shown + kMessage);
        const RunResult missing = sandbox.runWith({c.name + "x", "-"});
        EXPECT_EQ(missing.standardError,
                  "stable_stretch: " + c.shown + "x: No such file or directory\n");
    }
}

// The queries of a run that waits two seconds for its tolerances, written to
// /dev/null: `yes` gives them after the pause.
std::string slowRun() {
    return std::string("(printf '3 1 2 3 10000\\n'; sleep 2; yes 1 | head -n 10000) | '") +
           Sandbox::programPath() + "' - /dev/null";
}

// The same run held up in its reading: the values come after the pause; and the series form
// held up alike.
std::string slowReading() {
    return std::string("(printf '3 1 2 '; sleep 2; printf '3 2 1 5\\n') | '") +
           Sandbox::programPath() + "' - /dev/null";
}
std::string slowSeries() {
    return std::string("(printf '1.5 2 '; sleep 2; printf '3\\n') | '") + Sandbox::programPath() +
           "' -t 1 -t 2 - /dev/null";
}

// Whether the terminal ends with the line taken off: a carriage return, blanks over the
// longest line shown, a carriage return, and nothing after it.
::testing::AssertionResult endsCleared(const std::string& terminal) {
    const std::size_t lastLine = terminal.rfind("\rstable_stretch: ");
    const std::size_t lineEnd = terminal.find('\r', lastLine + 1);
    if (lastLine == std::string::npos || lineEnd == std::string::npos) {
        return ::testing::AssertionFailure() << terminal;
    }
    const std::size_t shown = lineEnd - lastLine - 1;
    if (terminal.substr(lineEnd) != "\r" + std::string(shown, ' ') + "\r") {
        return ::testing::AssertionFailure() << terminal;
    }
    return ::testing::AssertionSuccess();
}

// On a terminal, a run that takes more than a second shows how far it has got, rewritten in
// place a few times a second whatever it is doing (here, waiting on its input: no query is
// answered, no number read), and takes the line off at the end. `script` gives the run a
// pseudo-terminal. The line was once looked at every 4096 queries only, so a run of few
// queries, or held up in its reading, never showed one.
TEST(ProgressLineTest, ShownOnATerminalAndClearedAtTheEnd) {
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    struct Case {
        std::string run;
        std::string shown;
    };
    const Case cases[] = {
        {slowRun(), "\rstable_stretch: 0 of 10000 queries answered (0%)"},
        {slowReading(), "\rstable_stretch: reading standard input, 0.0 MB read"},
        {slowSeries(), "\rstable_stretch: reading standard input, 0.0 MB read"},
    };
    for (const Case& c : cases) {
        const Sandbox sandbox;
        const RunResult result =
            sandbox.runCommand({"/usr/bin/script", "-qec", c.run, "/dev/null"});
        ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
        const std::string& terminal = result.standardOutput;
        const std::size_t at = terminal.find(c.shown);
        ASSERT_NE(at, std::string::npos) << terminal;
        // Drawn again, in place, while the run waits.
        EXPECT_NE(terminal.find(c.shown, at + 1), std::string::npos) << terminal;
        EXPECT_TRUE(endsCleared(terminal));
    }
}

// Answers written to the terminal would be torn up by the line: none is shown then.
TEST(ProgressLineTest, NotShownWhenTheAnswersGoToTheTerminal) {
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    const Sandbox sandbox;
    std::string run = slowRun();
    run.replace(run.rfind("/dev/null"), std::string("/dev/null").size(), "-");
    const RunResult result = sandbox.runCommand({"/usr/bin/script", "-qec", run, "/dev/null"});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.standardOutput.find("1 2"), std::string::npos);
    EXPECT_EQ(result.standardOutput.find("queries answered"), std::string::npos);
}

// Nothing of the kind goes to a file or a pipe.
TEST(ProgressLineTest, NeverShownOffATerminal) {
    const Sandbox sandbox;
    const RunResult result = sandbox.runCommand({"/bin/sh", "-c", slowRun()});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
}

// --strict: every warning is an error instead, for a script that must not take a run that read
// something else than it meant for a good one. The message is the warning's without
// "warning:" and without what it would have meant for the answers (the run stops there
// instead), the exit status 1, and the output holds the lines before it; from a file and
// through a pipe. A clean input runs as without it; an empty series is an error too.
TEST(StrictTest, EveryWarningIsAnErrorThatStopsTheRun) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t linesBefore;
    };
    const Case cases[] = {
        {"decimals", "8\n15.2 15.5\n2\n5 10\n", 0},
        {"a letter for a tolerance", "5 1 3 2 5 4 3 1 x", 1},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "5 1 3 2 5 4 2 1 3",
         0},
        {"too few tolerances", "5 1 3 2 5 4 3 1", 1},
        {"too few values", "5 1 3 2", 0},
        {"a sign alone among the values", "3 1 2 -", 0},
        {"a sign alone among the tolerances", "5 1 3 2 5 4 3 1 - 5 3", 1},
        {"text after the last tolerance", "5 1 3 2 5 4 2 1 3 # done\n", 2},
    };
    const Sandbox sandbox;
    for (const Case& c : cases) {
        sandbox.writeFile("e.in", c.input);
        for (const bool piped : {false, true}) {
            const std::string what = std::string(c.name) + (piped ? ", piped" : "");
            const std::vector<std::string> files = {piped ? "-" : "e.in", "-"};
            std::vector<std::string> strict = files;
            strict.insert(strict.begin(), "--strict");
            const auto feed = piped ? Sandbox::Feed::pipe : Sandbox::Feed::heldPipe;
            const RunResult lenient = sandbox.runWith(files, feed, c.input);
            const RunResult stopped = sandbox.runWith(strict, feed, c.input);
            // A pipe is not read past the last number needed: no word about what follows.
            if (lenient.standardError.empty()) {
                EXPECT_TRUE(piped) << what;
                EXPECT_EQ(stopped.exitStatus, 0) << what;
                EXPECT_EQ(stopped.standardOutput, lenient.standardOutput) << what;
                continue;
            }
            EXPECT_EQ(lenient.exitStatus, 0) << what;
            std::string error = lenient.standardError;
            const std::size_t warning = error.find(": warning: ");
            ASSERT_NE(warning, std::string::npos) << what << ": " << error;
            error.erase(warning, std::string(": warning").size());
            error = error.substr(0, error.find("; ")) + "\n";
            EXPECT_EQ(stopped.exitStatus, 1) << what;
            EXPECT_EQ(stopped.standardError, error) << what;
            std::string before;
            std::size_t at = 0;
            for (std::size_t line = 0; line < c.linesBefore; ++line) {
                at = lenient.standardOutput.find('\n', at) + 1;
            }
            EXPECT_EQ(stopped.standardOutput, lenient.standardOutput.substr(0, at)) << what;
        }
    }
    sandbox.writeFile("e.in", "5 1 3 2 5 4 2 1 3\n");
    const RunResult clean = sandbox.runWith({"--strict", "e.in", "-"});
    EXPECT_EQ(clean.exitStatus, 0);
    EXPECT_EQ(clean.standardOutput, "2 3\n2 5\n");
    sandbox.writeFile("empty.txt", "\n");
    sandbox.writeFile("out.txt", "kept\n");
    const RunResult empty = sandbox.runWith({"--strict", "-t", "1", "empty.txt", "out.txt"});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_EQ(empty.standardError, "stable_stretch: empty.txt: the series is empty\n");
    EXPECT_EQ(sandbox.readFile("out.txt"), "kept\n");
    const RunResult series =
        sandbox.runWith({"--st", "-t", "1", "-"}, Sandbox::Feed::pipe, "1 2\n");
    EXPECT_EQ(series.exitStatus, 0);
    EXPECT_EQ(series.standardOutput, "1 2\n");
}

}  // namespace
}  // namespace stable_stretch::testing
