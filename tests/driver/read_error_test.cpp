// The driver with its input failing at every byte offset: each failure is reported once on
// standard error and fails the run, and the lines of the queries answered before it stay.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/batch_io.hpp"
#include "driver/input_locator.hpp"
#include "reader/number_reader.hpp"
#include "support/scanf_comparison.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::testing {
namespace {

// Sends what is written to one of the standard streams into a scratch file while it lives.
class CapturedStream {
public:
    CapturedStream(FILE* stream, int fd)
        : stream_(stream), fd_(fd), file_(std::tmpfile()), saved_(dup(fd)) {
        std::fflush(stream_);
        if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), fd_) < 0) {
            throw std::runtime_error("cannot capture a standard stream");
        }
    }
    ~CapturedStream() {
        restore();
        std::fclose(file_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    CapturedStream(CapturedStream&&) = delete;
    CapturedStream& operator=(CapturedStream&&) = delete;

    // Everything written so far; the stream goes back where it was.
    std::string text() {
        restore();
        std::string content;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            content += static_cast<char>(c);
        }
        return content;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stream_);
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
        }
    }

    FILE* stream_;
    int fd_;
    FILE* file_;
    int saved_ = -1;
};

struct DriverRun {
    bool inputFailed;
    std::string answers;
    std::string messages;
};

DriverRun answerFrom(std::string_view input, std::size_t failAt, std::size_t bufferSize) {
    // The program-wide variables start at 0 in a process of its own.
    sequenceLength = 0;
    queryCount = 0;
    tolerance = 0;
    std::vector<char> buffer(bufferSize);
    StringSource source{input};
    source.failAt = failAt;
    InputLocator locator(&StringSource::deliver, &source, -1);
    NumberReader reader(buffer.data(), buffer.size(), &InputLocator::fill, &locator);
    CapturedStream answers(stdout, STDOUT_FILENO);
    CapturedStream messages(stderr, STDERR_FILENO);
    const AnswerFailures failures = answerQueries(reader, locator);
    const bool flushed = flushAnswerLines();
    return {failures.input || failures.outputError != 0 || !flushed, answers.text(),
            messages.text()};
}

TEST(ReadErrorTest, EveryByteOffsetIsReportedAndFailsTheRun) {
    struct Case {
        std::string_view input;
        std::size_t lastNeeded;  // the last byte offset whose failure the run notices
    };
    // Without a line end the last number may go on, so the run needs the input's end;
    // with one, the line end closes it and nothing after it is asked for.
    const Case cases[] = {{"5 1 3 2 5 4 2 1 3", 17}, {"5 1 3 2 5 4 2 1 3\n", 17}};
    const std::string_view lines[] = {"2 3\n", "2 5\n"};
    constexpr std::size_t kFirstLineAfter = 15;  // the line end after tolerance 1 is read
    for (const Case& c : cases) {
        for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
            for (std::size_t k = 0; k <= c.input.size(); ++k) {
                const DriverRun run = answerFrom(c.input, k, bufferSize);
                const bool fails = k <= c.lastNeeded;
                const std::string where = std::string(visibleBytes(c.input)) + " failing at " +
                                          std::to_string(k) + ", buffer " +
                                          std::to_string(bufferSize);
                EXPECT_EQ(run.inputFailed, fails) << where;
                EXPECT_EQ(run.messages, fails ? "stable_stretch: e.in: Input/output error\n" : "")
                    << where;
                std::string expected;
                if (k > kFirstLineAfter) {
                    expected += lines[0];
                }
                if (!fails) {
                    expected += lines[1];
                }
                EXPECT_EQ(run.answers, expected) << where;
            }
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
