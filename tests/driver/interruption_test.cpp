// Answers as they are found, and only whole lines, whatever ends the run: a signal while the
// program waits on a slow pipe, a signal in the middle of long sweeps, a pause in the input.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/sandbox.hpp"
#include "window/query_batch.hpp"

namespace stable_stretch::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The values 0, 7, 14, ...: the longest window within tolerance t is the first t / 7 + 1
// values, so every answer line is known, "1 min(n, t / 7 + 1)", and each tolerance t / 7
// apart needs a sweep of its own.
std::string sevens(int count) {
    std::string text = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        text += std::to_string(7 * i) + (i % 10 == 9 ? "\n" : " ");
    }
    return text + "\n";
}

std::string answerLine(int count, std::int64_t tolerance) {
    return "1 " + std::to_string(std::min<std::int64_t>(count, tolerance / 7 + 1)) + "\n";
}

// Whether `output` is whole lines, the first of `expected`'s.
::testing::AssertionResult wholeLinesOf(const std::string& output, const std::string& expected) {
    if (!output.empty() && output.back() != '\n') {
        return ::testing::AssertionFailure()
               << "ends inside a line: \"" << output.substr(output.rfind('\n') + 1) << "\"";
    }
    if (output.size() > expected.size() || expected.compare(0, output.size(), output) != 0) {
        return ::testing::AssertionFailure() << "not the answers' first lines";
    }
    return ::testing::AssertionSuccess();
}

// The program started in the sandbox's work directory with `arguments`, standard input and
// output the descriptors given (or /dev/null), standard error thrown away; ended by the test.
class Started {
public:
    Started(const Sandbox& sandbox, std::vector<std::string> arguments, int input, int output)
        : child_(start(sandbox, std::move(arguments), input, output)) {}
    ~Started() {
        if (child_ > 0 && status_ < 0) {
            kill(child_, SIGKILL);
            wait();
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    Started(Started&&) = delete;
    Started& operator=(Started&&) = delete;

    void signal(int number) const { kill(child_, number); }

    int wait() {
        if (status_ < 0) {
            int status = 0;
            waitpid(child_, &status, 0);
            status_ = status;
        }
        return status_;
    }

private:
    // Forks and runs the program; the child's process id.
    static pid_t start(const Sandbox& sandbox, std::vector<std::string> arguments, int input,
                       int output) {
        arguments.insert(arguments.begin(), Sandbox::programPath());
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& word : arguments) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string where = sandbox.workDir().string();
        const pid_t child = fork();
        if (child < 0) {
            throw std::runtime_error("fork failed");
        }
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null < 0 || chdir(where.c_str()) != 0 || dup2(input >= 0 ? input : null, 0) < 0 ||
                dup2(output >= 0 ? output : null, 1) < 0 || dup2(null, 2) < 0) {
                _exit(127);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    pid_t child_;
    int status_ = -1;
};

// Everything the pipe's read end `from` gives until its writers are gone, `chunk` bytes at a
// time with `pause` between (a slow reader), in a thread of its own.
class SlowReader {
public:
    SlowReader(int from, std::size_t chunk, milliseconds pause)
        : thread_([this, from, chunk, pause] {
              std::vector<char> bytes(chunk);
              for (;;) {
                  const ssize_t got = read(from, bytes.data(), bytes.size());
                  if (got <= 0) {
                      return;
                  }
                  received_.append(bytes.data(), static_cast<std::size_t>(got));
                  std::this_thread::sleep_for(pause);
              }
          }) {}
    ~SlowReader() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;
    SlowReader(SlowReader&&) = delete;
    SlowReader& operator=(SlowReader&&) = delete;

    std::string take() {
        thread_.join();
        return received_;
    }

private:
    std::string received_;
    std::thread thread_;
};

// A SIGTERM while the program waits on a pipe that its reader drains slowly leaves whole lines
// there, the first answers: a write of up to a page (PIPE_BUF) goes into a pipe whole or not
// at all. The program wrote 64 KiB at a time, which a pipe takes in part, and a signal then
// left part of a line (`957 ` for `957 969`) that read downstream as an answer.
TEST(InterruptionTest, ASignalLeavesWholeLinesInASlowPipe) {
    constexpr int kValues = 1000;
    constexpr int kQueries = 1000000;
    std::mt19937 random(5);
    std::string input = sevens(kValues) + std::to_string(kQueries) + "\n";
    std::string expected;
    for (int j = 0; j < kQueries; ++j) {
        const auto tolerance = static_cast<std::int64_t>(random() % 7100);
        input += std::to_string(tolerance) + "\n";
        expected += answerLine(kValues, tolerance);
    }
    const Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    for (int round = 0; round < 6; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        Started run(sandbox, {"e.in", "-"}, -1, pipeEnds[1]);
        close(pipeEnds[1]);
        SlowReader reader(pipeEnds[0], 997, milliseconds{1});
        std::this_thread::sleep_for(milliseconds{60 + 50 * round});
        run.signal(SIGTERM);
        const int status = run.wait();
        const std::string output = reader.take();
        close(pipeEnds[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        EXPECT_TRUE(wholeLinesOf(output, expected)) << "round " << round;
        EXPECT_LT(output.size(), expected.size()) << "the run was not cut short: too fast a reader";
    }
}

// Long sweeps written to a file, the run ended by a signal partway: the file holds the lines
// found so far, whole. The answers waited in the buffer until it filled (64 KiB, thousands of
// lines), and a run of a few hundred tolerances killed before its end left an empty file.
TEST(InterruptionTest, ASignalKeepsTheLinesFoundSoFar) {
    constexpr int kValues = 1000000;
    constexpr int kQueries = 20000;
    std::string input = sevens(kValues) + std::to_string(kQueries) + "\n";
    std::string expected;
    for (int j = 0; j < kQueries; ++j) {
        // Far apart, so that each needs a sweep of its own.
        const std::int64_t tolerance = 7LL * (500 + 211 * j % 900000);
        input += std::to_string(tolerance) + "\n";
        expected += answerLine(kValues, tolerance);
    }
    const Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    for (const char* threads : {"--threads=1", "--threads=2"}) {
        sandbox.writeFile("e.out", "");
        Started run(sandbox, {threads}, -1, -1);
        std::this_thread::sleep_for(milliseconds{1500});
        run.signal(SIGTERM);
        const int status = run.wait();
        const std::string output = sandbox.readFile("e.out");
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << threads;
        EXPECT_TRUE(wholeLinesOf(output, expected)) << threads;
        EXPECT_FALSE(output.empty()) << threads << ": no line kept";
        EXPECT_LT(output.size(), expected.size()) << threads << ": the run was not cut short";
    }
}

// Lines found reach their reader while the run waits on its input: half the tolerances, a
// pause, then the rest. They waited for a full buffer or the run's end.
TEST(InterruptionTest, AnswersGoOutWhileTheInputPauses) {
    // Values enough that two threads answer in batches, which are answered early here.
    constexpr auto kValues = static_cast<int>(QueryBatches::kPaysFrom) + 8000;
    constexpr auto kQueries = static_cast<int>(QueryBatches::kWorkFrom / kValues) + 2;
    static_assert(QueryBatches::pay(kValues, kQueries));
    std::string head = sevens(kValues) + std::to_string(kQueries) + "\n";
    std::string first;
    std::string rest;
    std::string expected;
    for (int j = 0; j < kQueries; ++j) {
        const std::int64_t tolerance = std::int64_t{13} * (j % 3);  // a batch never full
        (j < kQueries / 2 ? first : rest) += std::to_string(tolerance) + "\n";
        expected += answerLine(kValues, tolerance);
    }
    const std::size_t half =
        static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')) / 2;
    std::size_t firstHalf = 0;
    for (std::size_t line = 0; line < half; ++line) {
        firstHalf = expected.find('\n', firstHalf) + 1;
    }
    const Sandbox sandbox;
    for (const char* threads : {"--threads=1", "--threads=2"}) {
        int in[2];
        int out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        Started run(sandbox, {threads, "-", "-"}, in[0], out[1]);
        close(in[0]);
        close(out[1]);
        const std::string given = head + first;
        ASSERT_EQ(write(in[1], given.data(), given.size()), static_cast<ssize_t>(given.size()));
        // The first half's lines, while the rest is held back.
        std::string output;
        const auto deadline = Clock::now() + std::chrono::seconds{10};
        while (output.size() < firstHalf && Clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            if (poll(&ready, 1, 50) == 1) {
                char bytes[4096];
                const ssize_t got = read(out[0], bytes, sizeof bytes);
                if (got <= 0) {
                    break;
                }
                output.append(bytes, static_cast<std::size_t>(got));
            }
        }
        EXPECT_EQ(output, expected.substr(0, firstHalf)) << threads;
        ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        close(in[1]);
        for (;;) {
            char bytes[4096];
            const ssize_t got = read(out[0], bytes, sizeof bytes);
            if (got <= 0) {
                break;
            }
            output.append(bytes, static_cast<std::size_t>(got));
        }
        close(out[0]);
        const int status = run.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << threads;
        EXPECT_EQ(output, expected) << threads;
    }
}

}  // namespace
}  // namespace stable_stretch::testing
