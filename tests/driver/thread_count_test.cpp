// The same bytes whatever the thread count: every run below at 1, 2, 3 and 8 threads (more
// than the cores of most test machines), its answers, messages and exit status compared.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "input_shapes.hpp"
#include "support/address_limit.hpp"
#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

struct Outcome {
    int exitStatus;
    std::string answers;
    std::string messages;
};

// Runs `arguments` in `sandbox` (its input given as a file, or through a pipe) at `threads`.
Outcome runAt(const Sandbox& sandbox, int threads, std::vector<std::string> arguments,
              const std::string& piped) {
    arguments.insert(arguments.begin(), "--threads=" + std::to_string(threads));
    const bool toStandardOutput = !arguments.empty() && arguments.back() == "-";
    sandbox.writeFile("e.out", "");
    const RunResult result = sandbox.runWith(
        arguments, piped.empty() ? Sandbox::Feed::heldPipe : Sandbox::Feed::pipe, piped);
    return {result.exitStatus, toStandardOutput ? result.standardOutput : sandbox.readFile("e.out"),
            result.standardError};
}

// The runs at every thread count against the run at one.
void expectSameAtEveryThreadCount(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                                  const std::string& piped, const std::string& what) {
    const Outcome one = runAt(sandbox, 1, arguments, piped);
    for (const int threads : {2, 3, 8}) {
        const Outcome many = runAt(sandbox, threads, arguments, piped);
        ASSERT_EQ(many.exitStatus, one.exitStatus) << what << ", " << threads << " threads";
        ASSERT_EQ(many.messages, one.messages) << what << ", " << threads << " threads";
        ASSERT_EQ(many.answers, one.answers) << what << ", " << threads << " threads";
    }
}

// Many distinct tolerances, repeats near and far, negative ones, on every shape: the queries
// answered a batch at a time on several threads answer as one at a time.
TEST(ThreadsDifferentialTest, ManyQueriesOnEveryShape) {
    for (const tools::Shape shape : tools::kGridShapes) {
        const std::vector<std::int32_t> values = tools::makeSequence(shape, 50000, 3);
        std::vector<std::int32_t> tolerances = tools::makeTolerances(shape, 300, 3);
        tolerances.insert(tolerances.begin() + 100, 20, tolerances[99]);
        for (std::size_t i = 0; i < 200; i += 7) {
            tolerances.push_back(tolerances[i]);
        }
        const Sandbox sandbox;
        sandbox.writeFile("e.in", tools::formatInput(values, tolerances));
        expectSameAtEveryThreadCount(sandbox, {}, "", std::string(tools::shapeName(shape)));
    }
}

// A read that finds no number, or a number refused, among the tolerances or the values, at
// places that fall inside a batch and at its edges, from a file and through a pipe; an input
// large enough to be read where it lies, and one too short for its counts.
TEST(ThreadsDifferentialTest, EveryStopOfTheReadingAtEveryPlace) {
    const std::vector<std::int32_t> values = tools::makeSequence(tools::Shape::walk, 70000, 5);
    std::vector<std::int32_t> tolerances = tools::makeTolerances(tools::Shape::walk, 40, 5);
    const std::string clean = tools::formatInput(values, tolerances);
    const std::string breaks[] = {"x", "-", "+ ", "99999999999", "1000000001", "- x", "\x01"};
    std::mt19937 random(17);
    const Sandbox sandbox;
    for (const std::string& broken : breaks) {
        for (int round = 0; round < 6; ++round) {
            // Into the tolerances, or among the values, or at the end.
            const std::size_t tail = clean.size() - clean.rfind('\n', clean.size() - 2);
            std::size_t at =
                round < 3 ? clean.size() - 1 - random() % tail : random() % (clean.size() - 1);
            while (at > 0 && clean[at - 1] != ' ' && clean[at - 1] != '\n') {
                --at;  // at the start of a number, so that it is a token of its own
            }
            const std::string input = clean.substr(0, at) + broken + " " + clean.substr(at);
            sandbox.writeFile("e.in", input);
            const std::string what = "'" + broken + "' at " + std::to_string(at);
            expectSameAtEveryThreadCount(sandbox, {}, "", what + " from a file");
            expectSameAtEveryThreadCount(sandbox, {"-", "-"}, input, what + " through a pipe");
        }
    }
    sandbox.writeFile("e.in", "5 1 2 3 4 5 30 1 2 3");
    expectSameAtEveryThreadCount(sandbox, {}, "", "tolerances missing at the end");
}

// The series form, whose tolerances are all on the command line.
TEST(ThreadsDifferentialTest, TheSeriesForm) {
    std::string series;
    for (const std::int32_t value : tools::makeSequence(tools::Shape::sorted, 30000, 8)) {
        series += std::to_string(value / 100) + "." + std::to_string(std::abs(value % 100)) + "\n";
    }
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", series);
    std::vector<std::string> arguments;
    for (int i = 0; i < 60; ++i) {
        arguments.insert(arguments.end(), {"-t", std::to_string(i * 37) + ".5"});
    }
    arguments.insert(arguments.end(), {"data.txt", "-"});
    expectSameAtEveryThreadCount(sandbox, arguments, "", "the series form");
}

// More threads asked for than the system gives (here, no room in the address space for
// their stacks): the run goes on with those it has, the same bytes as one thread, where it
// used to end on an uncaught exception. The queries in batches, and a sequence large enough
// to be read on several threads.
TEST(ThreadsDifferentialTest, ThreadsTheSystemRefusesAreDoneWithout) {
    if (const char* why = sanitizerBeyondAddressLimits(); why != nullptr) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::int32_t> values = tools::makeSequence(tools::Shape::walk, 700000, 5);
    const std::vector<std::int32_t> tolerances = tools::makeTolerances(tools::Shape::walk, 40, 5);
    const Sandbox sandbox;
    sandbox.writeFile("e.in", tools::formatInput(values, tolerances));
    const Outcome one = runAt(sandbox, 1, {}, "");
    ASSERT_EQ(one.exitStatus, 0) << one.messages;
    sandbox.writeFile("e.out", "");
    // 1024 stacks of 8 MiB are far past 300 MB; the tables of 700000 values are not.
    const RunResult limited = sandbox.runWith({"--threads=1024"}, Sandbox::Feed::heldPipe, "",
                                              {"prlimit", "--as=300000000", "--"});
    EXPECT_EQ(limited.exitStatus, 0) << limited.standardError;
    EXPECT_EQ(limited.standardError, one.messages);
    EXPECT_EQ(sandbox.readFile("e.out"), one.answers);
}

}  // namespace
}  // namespace stable_stretch::testing
