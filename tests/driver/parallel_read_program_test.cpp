// End to end: inputs large enough for their sequence to be read on several threads at once, at
// the program's own sizes. The same bytes (answers, messages, exit status) at 1, 2, 3 and 8
// threads, clean and broken; and a file whose reads fail in the middle of the sequence.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "reader/mapped_input.hpp"
#include "support/faulty_fs.hpp"
#include "support/parallel_read_from.hpp"
#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

// Some 6.6 MB of values: past the 4 MiB of text from which the tests have the sequence read
// so (ParallelReadFrom).
constexpr std::size_t kValues = 600000;

struct Written {
    std::string body;                 // the values, a line end after every tenth
    std::vector<std::size_t> starts;  // where each value starts in it
};

// `count` values over the whole band; the one at `smallAt` and the last few small, as a query
// count read there is (a broken token that adds or takes a value moves the last ones there).
Written writeValues(std::size_t count, std::uint32_t seed, const char* lineEnd,
                    std::size_t smallAt) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> band(-1000000000, 1000000000);
    Written written;
    for (std::size_t i = 0; i < count; ++i) {
        written.starts.push_back(written.body.size());
        written.body += std::to_string(i == smallAt || i + 16 >= count ? 7 : band(random));
        written.body += i % 10 == 9 ? lineEnd : " ";
    }
    return written;
}

std::string tolerances(std::size_t queries) {
    std::string text = std::to_string(queries);
    text += '\n';
    for (std::size_t j = 0; j < queries; ++j) {
        text += std::to_string(j * 104729 % 2000000000);
        text += '\n';
    }
    return text;
}

struct Outcome {
    int exitStatus;
    bool timedOut;
    std::string answers;
    std::string messages;
};

Outcome runAt(const Sandbox& sandbox, int threads) {
    sandbox.writeFile("e.out", "");
    const RunResult result = sandbox.runWith({"--threads=" + std::to_string(threads)});
    return {result.exitStatus, result.timedOut, sandbox.readFile("e.out"), result.standardError};
}

void expectSameAtEveryThreadCount(const std::string& input, const std::string& what) {
    const Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    const Outcome one = runAt(sandbox, 1);
    for (const int threads : {2, 3, 8}) {
        const Outcome many = runAt(sandbox, threads);
        EXPECT_EQ(many.exitStatus, one.exitStatus) << what << ", " << threads << " threads";
        EXPECT_EQ(many.messages, one.messages) << what << ", " << threads << " threads";
        EXPECT_EQ(many.answers, one.answers) << what << ", " << threads << " threads";
    }
}

// A token put where the value at `index` starts, as a word of its own.
std::string withToken(const Written& written, std::size_t index, const std::string& token) {
    const std::size_t at = written.starts[index];
    std::string body = written.body.substr(0, at);
    body.append(token).append(" ").append(written.body, at);
    return body;
}

TEST(ParallelReadProgramThreadsTest, CleanAndBrokenInputsAtEveryThreadCount) {
    const ParallelReadFrom from(ParallelReadFrom::kSmall);
    const Written lines = writeValues(kValues, 61, "\n", kValues / 3);
    const Written crlf = writeValues(kValues, 67, "\r\n", kValues);
    const std::string count = std::to_string(kValues) + "\n";
    const std::string more = std::to_string(kValues + 1) + "\n";
    expectSameAtEveryThreadCount(count + lines.body + tolerances(20), "clean");
    expectSameAtEveryThreadCount(count + crlf.body + tolerances(20), "clean, CRLF line ends");
    // Fewer values than the length: the input ends after them, in a line end or in a value.
    expectSameAtEveryThreadCount(std::to_string(kValues + 100) + "\n" + lines.body,
                                 "fewer values, ending in a line end");
    expectSameAtEveryThreadCount(
        std::to_string(kValues + 100) + "\n" + lines.body.substr(0, lines.body.size() - 1),
        "fewer values, ending in a value");
    // More values than the length: the query count and tolerances are values of the text.
    expectSameAtEveryThreadCount(std::to_string(kValues / 3) + "\n" + lines.body,
                                 "a third of the values, then the queries");
    struct Broken {
        const char* token;
        std::size_t index;
    };
    const Broken broken[] = {{"x", kValues / 2},
                             {"1-2", kValues * 5 / 6},
                             {"+-", kValues / 10},
                             {"1000000001", kValues * 9 / 10},
                             {"4294967296", kValues / 4},
                             {"-1000000000", kValues / 2},
                             {"+000000000000000000042", kValues * 3 / 4}};
    for (const Broken& b : broken) {
        expectSameAtEveryThreadCount(
            more + withToken(crlf, b.index, b.token) + tolerances(20),
            std::string(b.token) + " before value " + std::to_string(b.index + 1));
    }
}

// Under a launcher (valgrind) the messages and the timing are not the program's alone.
bool underLauncher() {
    const char* launcher = std::getenv("STABLE_STRETCH_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

// A byte that cannot be read, among the values past the reader's first mapping window (a
// failing page there keeps the whole file from being mapped): the piece that holds it cannot
// be populated, and the one-thread reader, going on from that piece, meets the failure as it
// always does.
TEST(ParallelReadProgramThreadsTest, AnUnreadableByteAmongTheValuesFailsTheRunPromptly) {
    const ParallelReadFrom from(ParallelReadFrom::kSmall);
    if (underLauncher()) {
        GTEST_SKIP() << "not under STABLE_STRETCH_LAUNCHER";
    }
    constexpr std::size_t kMany = 3 * kValues;  // some 20 MB
    const Written written = writeValues(kMany, 71, "\n", kMany);
    const std::string count = std::to_string(kMany) + "\n";
    const std::string input = count + written.body + tolerances(5);
    for (const FaultyFs::Caching caching :
         {FaultyFs::Caching::pageCache, FaultyFs::Caching::directIo}) {
        for (const std::size_t index : {kMany / 2, kMany * 2 / 3, kMany * 19 / 20}) {
            const std::size_t failAt = count.size() + written.starts[index] + 1;
            ASSERT_GT(failAt, MappedInput::kWindow);
            FaultyFs fs("e.in", input, caching);
            if (!fs.ready()) {
                GTEST_SKIP() << fs.problem();
            }
            fs.failReads(failAt, failAt + 1);
            for (const int threads : {1, 2, 3, 8}) {
                const std::string what =
                    std::string(caching == FaultyFs::Caching::pageCache ? "page cache"
                                                                        : "direct I/O") +
                    ", byte " + std::to_string(failAt) + ", " + std::to_string(threads) +
                    " threads";
                Sandbox sandbox;
                sandbox.setTimeLimit(std::chrono::seconds(60));
                std::filesystem::create_symlink(fs.path(), sandbox.workDir() / "e.in");
                const Outcome outcome = runAt(sandbox, threads);
                ASSERT_FALSE(outcome.timedOut) << what;
                EXPECT_EQ(outcome.exitStatus, 1) << what;
                EXPECT_EQ(outcome.messages, "stable_stretch: e.in: Input/output error\n") << what;
                EXPECT_EQ(outcome.answers, "") << what;
            }
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
