// The driver with its input failing at every byte offset: each failure is reported once on
// standard error and fails the run, and the lines of the queries answered before it stay.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/driver_run.hpp"
#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {
namespace {

DriverRun answerFrom(std::string_view input, std::size_t failAt, std::size_t bufferSize) {
    StringSource source{input};
    source.failAt = failAt;
    return runDriver(&StringSource::deliver, &source, -1, bufferSize);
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
