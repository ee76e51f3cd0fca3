// The program at a terminal (a pseudo-terminal of the test's own): the progress line kept
// off answers written to any terminal, and taken off when a signal ends the run.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "support/sandbox.hpp"
#include "support/terminal_run.hpp"

namespace stable_stretch::testing {
namespace {

using std::chrono::milliseconds;

constexpr const char* kShown = "queries answered";

// The sequence 1 to 10, then a query count no test feeds to the end: with tolerance 9 every
// answer is "1 10", five bytes, so a line cut short shows in the file's length.
const std::string kEndlessHead = "10\n1 2 3 4 5 6 7 8 9 10\n2000000000\n";
constexpr const char* kTolerance = "9\n";
constexpr const char* kAnswer = "1 10\n";

// The last progress line shown, and where the terminal's bytes after it begin.
struct LastLine {
    std::size_t visible = 0;  // its characters, padding aside
    std::size_t end = 0;
};

LastLine lastProgressLine(const std::string& terminal) {
    LastLine last;
    const std::size_t start = terminal.rfind("\rstable_stretch: ");
    if (start == std::string::npos) {
        return last;
    }
    last.end = terminal.find('\r', start + 1);
    if (last.end == std::string::npos) {
        last.end = terminal.size();
    }
    const std::size_t text = terminal.find_last_not_of(' ', last.end - 1);
    last.visible = text - start;
    return last;
}

// Whether the terminal ends with the line taken off: a carriage return, blanks over all of
// the last line shown, a carriage return, and nothing after.
::testing::AssertionResult endsCleared(const std::string& terminal) {
    const LastLine last = lastProgressLine(terminal);
    if (last.visible == 0) {
        return ::testing::AssertionFailure() << "no progress line in: " << terminal;
    }
    const std::string tail = terminal.substr(last.end);
    const bool blank = tail.size() >= last.visible + 2 && tail.front() == '\r' &&
                       tail.back() == '\r' && tail.find_first_not_of(' ', 1) == tail.size() - 1;
    if (!blank) {
        return ::testing::AssertionFailure()
               << "after a line of " << last.visible << " characters: \"" << tail << "\"";
    }
    return ::testing::AssertionSuccess();
}

// The answer file holds whole lines only, each the one answer, and some of them.
::testing::AssertionResult wholeAnswerLines(const std::string& answers) {
    if (answers.empty()) {
        return ::testing::AssertionFailure() << "no answer written";
    }
    const std::size_t line = std::strlen(kAnswer);
    if (answers.size() % line != 0) {
        return ::testing::AssertionFailure() << answers.size() << " bytes, ending \""
                                             << answers.substr(answers.size() - 8) << "\"";
    }
    for (std::size_t at = 0; at < answers.size(); at += line) {
        if (answers.compare(at, line, kAnswer) != 0) {
            return ::testing::AssertionFailure() << "line at byte " << at << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// A run interrupted at the terminal (^C typed there) or ended by a signal from elsewhere,
// once the progress line shows: the line is taken off, the program ends by that very
// signal (status 128 + its number in a shell), and the answer file holds whole lines.
TEST(TerminationTest, ASignalTakesTheProgressLineOff) {
    struct Case {
        const char* name;
        int signal;
        bool typed;  // ^C typed on the terminal, else sent by kill
    };
    const Case cases[] = {{"^C", SIGINT, true},
                          {"SIGINT", SIGINT, false},
                          {"SIGTERM", SIGTERM, false},
                          {"SIGHUP", SIGHUP, false},
                          {"SIGPIPE", SIGPIPE, false}};
    for (const Case& c : cases) {
        const Sandbox sandbox;
        TerminalRun run(sandbox, {"-", "e.out"});
        ASSERT_TRUE(run.feed(kEndlessHead)) << c.name;
        ASSERT_TRUE(run.feedUntilShown(kTolerance, kShown)) << c.name << ": " << run.terminal();
        if (c.typed) {
            run.type("\x03");
        } else {
            run.signal(c.signal);
        }
        const int status = run.finish();
        EXPECT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.signal) << c.name;
        EXPECT_TRUE(endsCleared(run.terminal())) << c.name;
        EXPECT_TRUE(wholeAnswerLines(sandbox.readFile("e.out"))) << c.name;
    }
}

// A signal ignored when the program starts (SIGHUP under nohup) stays ignored.
TEST(TerminationTest, ASignalIgnoredAtStartStaysIgnored) {
    const Sandbox sandbox;
    TerminalRun run(sandbox, {"-", "e.out"}, {SIGHUP});
    ASSERT_TRUE(run.feed(kEndlessHead));
    ASSERT_TRUE(run.feedUntilShown(kTolerance, kShown)) << run.terminal();
    run.signal(SIGHUP);
    EXPECT_TRUE(run.runsAfter(milliseconds{300}));
    run.signal(SIGTERM);
    const int status = run.finish();
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGTERM) << "status " << status;
    EXPECT_TRUE(endsCleared(run.terminal()));
}

// Answers written to a terminal, whatever it is called, would be torn up by the progress
// line: none is shown then. Written to a file, the same run shows one.
TEST(TerminationTest, NoProgressLineAmongAnswersOnATerminal) {
    struct Case {
        const char* output;
        bool shown;
    };
    const Case cases[] = {
        {"e.out", true}, {"-", false}, {"/dev/tty", false}, {"{terminal}", false}};
    constexpr int kQueries = 3 * 8192;
    std::string tolerances;
    for (int i = 0; i < kQueries / 3; ++i) {
        tolerances += kTolerance;
    }
    for (const Case& c : cases) {
        const Sandbox sandbox;
        TerminalRun run(sandbox, {"-", c.output});
        // A third of the queries at once, the rest after the second the line waits for.
        ASSERT_TRUE(
            run.feed("10\n1 2 3 4 5 6 7 8 9 10\n" + std::to_string(kQueries) + "\n" + tolerances))
            << c.output;
        EXPECT_TRUE(run.runsAfter(milliseconds{1200})) << c.output;
        ASSERT_TRUE(run.feed(tolerances + tolerances)) << c.output;
        const int status = run.finish();
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.output;
        EXPECT_EQ(run.terminal().find(kShown) != std::string::npos, c.shown)
            << c.output << ": " << run.terminal().substr(0, 200);
        if (c.shown) {
            EXPECT_TRUE(endsCleared(run.terminal())) << c.output;
        } else {
            // The answers are on the terminal, its line ends as CR LF.
            EXPECT_NE(run.terminal().find("1 10\r\n"), std::string::npos) << c.output;
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
