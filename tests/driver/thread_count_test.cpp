// The same bytes whatever the thread count: every run below at 1, 2, 3 and 8 threads (more
// than the cores of most test machines), its answers, messages and exit status compared.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "input_shapes.hpp"
#include "support/address_limit.hpp"
#include "support/parallel_read_from.hpp"
#include "support/sandbox.hpp"
#include "window/query_batch.hpp"

namespace stable_stretch::testing {
namespace {

// Values, and queries over them, enough that the queries are answered in batches at more
// than one thread.
constexpr auto kBatched = static_cast<std::size_t>(QueryBatches::kPaysFrom) + 8000;
constexpr auto kBatchedQueries = static_cast<std::size_t>(QueryBatches::kWorkFrom) / kBatched + 1;
static_assert(QueryBatches::pay(kBatched, kBatchedQueries));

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
        const std::vector<std::int32_t> values = tools::makeSequence(shape, kBatched, 3);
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
    const std::vector<std::int32_t> values = tools::makeSequence(tools::Shape::walk, kBatched, 5);
    std::vector<std::int32_t> tolerances =
        tools::makeTolerances(tools::Shape::walk, kBatchedQueries, 5);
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
    for (const std::int32_t value : tools::makeSequence(tools::Shape::sorted, kBatched, 8)) {
        series += std::to_string(value / 100) + "." + std::to_string(std::abs(value % 100)) + "\n";
    }
    const Sandbox sandbox;
    sandbox.writeFile("data.txt", series);
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < kBatchedQueries; ++i) {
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
    const ParallelReadFrom from(ParallelReadFrom::kSmall);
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

// Under an address-space limit, from far too little to more than the run needs, every
// thread count ends as one thread does: the same answers, or the same refusal, never a signal.
// Threads take only what the run's own thread leaves (its tables are had first, and it keeps
// a headroom); a thread-local object with a destructor, whose registration allocates, aborted
// the process at -T 64 under a limit that -T 1 answered within.
TEST(ThreadsDifferentialTest, EveryAddressLimitEndsAsOneThreadDoes) {
    const ParallelReadFrom from(ParallelReadFrom::kSmall);
    if (const char* why = sanitizerBeyondAddressLimits(); why != nullptr) {
        GTEST_SKIP() << why;
    }
    const Sandbox sandbox;
    // Large enough to be read on several threads, and many sweeps in batches.
    const std::vector<std::int32_t> values = tools::makeSequence(tools::Shape::walk, 700000, 9);
    sandbox.writeFile("big.in",
                      tools::formatInput(values, tools::makeTolerances(tools::Shape::walk, 30, 9)));
    sandbox.writeFile("five.in", "5\n1 3 2 5 4\n2\n1 3\n");
    std::string series;
    for (const std::int32_t value : tools::makeSequence(tools::Shape::uniform, 200000, 4)) {
        series += std::to_string(value / 1000) + ".5\n";
    }
    sandbox.writeFile("series.txt", series);
    sandbox.writeFile("s5.txt", "1\n2\n3\n4\n5\n");
    const std::vector<std::string> tolerances = {"-t", "1", "-t", "2", "-t", "300000", "-t", "9"};
    // The small inputs over a fine grid: 64 threads' stacks of 8 MiB fill the space in
    // steps of 8 MiB, and the aborts came at one limit in four.
    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        int leastMiB;
        int mostMiB;
        int stepMiB;
    };
    std::vector<Case> cases = {{"big.in", {"big.in", "-"}, 16, 72, 6},
                               {"five.in", {"five.in", "-"}, 16, 160, 2}};
    cases.push_back({"series.txt", tolerances, 16, 64, 6});
    cases.back().arguments.emplace_back("series.txt");
    cases.push_back({"s5.txt", tolerances, 16, 160, 2});
    cases.back().arguments.emplace_back("s5.txt");
    // Runs `run` at every thread count under a limit of `kibibytes`, each against one
    // thread; the one thread's exit status.
    const auto compareAt = [&](const Case& run, std::int64_t kibibytes) {
        const std::vector<std::string> limit = {"prlimit",
                                                "--as=" + std::to_string(kibibytes << 10U), "--"};
        RunResult one;
        for (const int threads : {1, 2, 8, 64}) {
            std::vector<std::string> arguments = run.arguments;
            arguments.insert(arguments.begin(), "--threads=" + std::to_string(threads));
            const RunResult many = sandbox.runWith(arguments, Sandbox::Feed::heldPipe, "", limit);
            const std::string where = run.what + " at " + std::to_string(kibibytes) + " KiB, " +
                                      std::to_string(threads) + " threads: " + many.standardError;
            EXPECT_GE(many.exitStatus, 0) << where;
            if (threads == 1) {
                one = many;
                continue;
            }
            EXPECT_EQ(many.exitStatus, one.exitStatus) << where;
            EXPECT_EQ(many.standardError, one.standardError) << where;
            EXPECT_EQ(many.standardOutput, one.standardOutput) << where;
        }
        return one.exitStatus;
    };
    for (const Case& run : cases) {
        for (int mebibytes = run.leastMiB; mebibytes <= run.mostMiB; mebibytes += run.stepMiB) {
            compareAt(run, std::int64_t{mebibytes} << 10U);
            if (HasFailure()) {
                return;
            }
        }
    }
    // And just at the least limit one thread answers within, where anything the other
    // threads keep after them (a malloc arena of 64 MiB, cached stacks) made them refuse.
    for (const Case& run : {cases[0], cases[2]}) {
        std::int64_t kibibytes = std::int64_t{run.leastMiB} << 10U;
        while (kibibytes < std::int64_t{run.mostMiB} << 10U) {
            std::vector<std::string> arguments = run.arguments;
            arguments.insert(arguments.begin(), "--threads=1");
            const RunResult one =
                sandbox.runWith(arguments, Sandbox::Feed::heldPipe, "",
                                {"prlimit", "--as=" + std::to_string(kibibytes << 10U), "--"});
            if (one.exitStatus == 0) {
                break;
            }
            kibibytes += 256;
        }
        for (int step = 0; step < 4; ++step) {
            compareAt(run, kibibytes + std::int64_t{step} * 256);
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
