// Sequences of any length, end to end: lengths around 600010 (once a fixed limit), a declared
// length the input does not hold, and the refusal when the memory cannot be had.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "input_shapes.hpp"
#include "support/address_limit.hpp"
#include "support/brute_force.hpp"
#include "support/sandbox.hpp"
#include "support/single_step_scan.hpp"

namespace stable_stretch::testing {
namespace {

// An address-space limit that the program with a small sequence runs within, and that a
// sequence of kRefusedLength values (about 107 MiB of tables) does not fit in.
constexpr const char* kAddressLimit = "--as=100000000";
constexpr std::int32_t kRefusedLength = 4000000;

std::vector<std::string> underLimit() { return {"prlimit", kAddressLimit, "--"}; }

// Why a limit on the address space cannot be tried here, or nullptr.
const char* whyNoLimit() {
    if (const char* why = sanitizerBeyondAddressLimits(); why != nullptr) {
        return why;
    }
    if (std::system("prlimit --version >/dev/null 2>&1") != 0) {
        return "prlimit (util-linux) is not installed";
    }
    return nullptr;
}

// The answers the single-step sweep gives, as the program's lines.
std::string expectedLines(const std::vector<std::int32_t>& values,
                          const std::vector<std::int32_t>& tolerances) {
    loadSequence(values);
    std::string lines;
    for (const std::int32_t t : tolerances) {
        const AnswerPair answer = singleStepScanLongestWindow(t);
        lines += std::to_string(answer.first) + " " + std::to_string(answer.last) + "\n";
    }
    return lines;
}

TEST(AnyLengthTest, LengthsAroundTheOldLimitAreAnswered) {
    for (const std::size_t length : {600009UL, 600010UL, 600011UL, 600100UL}) {
        for (const tools::Shape shape : {tools::Shape::walk, tools::Shape::constant}) {
            const std::vector<std::int32_t> values = tools::makeSequence(shape, length, 3);
            const std::vector<std::int32_t> tolerances = tools::makeTolerances(shape, 12, 3);
            Sandbox sandbox;
            sandbox.writeFile("e.in", tools::formatInput(values, tolerances));
            const RunResult result = sandbox.run();
            ASSERT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(sandbox.readFile("e.out"), expectedLines(values, tolerances))
                << "length " << length << " " << tools::shapeName(shape);
        }
    }
}

// The values a declared length does not find count as 0, and cost nothing: the run keeps
// within an address-space limit far below what 2147483647 values would need.
TEST(AnyLengthTest, ADeclaredLengthTheInputDoesNotHoldCostsNoMemory) {
    if (const char* why = whyNoLimit()) {
        GTEST_SKIP() << why;
    }
    const std::string input = "2147483647\n1 2 3\n";
    const std::string warning =
        ": warning: input ends after 3 of 2147483647 values; values 4 to 2147483647 count as 0 "
        "and no query is answered\n";
    Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    const RunResult fromFile = sandbox.run(underLimit());
    EXPECT_EQ(fromFile.exitStatus, 0);
    EXPECT_EQ(fromFile.standardError, "stable_stretch: e.in:3:1" + warning);
    EXPECT_EQ(sandbox.readFile("e.out"), "");
    const RunResult piped = sandbox.runWith({"-", "-"}, Sandbox::Feed::pipe, input, underLimit());
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.standardError, "stable_stretch: standard input:3:1" + warning);
    EXPECT_EQ(piped.standardOutput, "");
}

// A sequence whose tables do not fit is refused before any answer, with what it needs, from a
// file (told before reading) and through a pipe (told as the room runs out).
TEST(AnyLengthTest, ASequenceTooLargeForTheMemoryIsRefused) {
    if (const char* why = whyNoLimit()) {
        GTEST_SKIP() << why;
    }
    const std::string input =
        tools::formatInput(tools::makeSequence(tools::Shape::walk, kRefusedLength, 5), {0, 1000});
    const std::string reason =
        "sequence length 4000000 needs 107 MiB of memory: Cannot allocate "
        "memory\n";
    Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    sandbox.writeFile("e.out", "stale answers\n");
    const RunResult fromFile = sandbox.run(underLimit());
    EXPECT_EQ(fromFile.exitStatus, 1);
    EXPECT_EQ(fromFile.standardError, "stable_stretch: e.in: " + reason);
    EXPECT_EQ(sandbox.readFile("e.out"), "");
    const RunResult piped = sandbox.runWith({"-", "-"}, Sandbox::Feed::pipe, input, underLimit());
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_EQ(piped.standardError, "stable_stretch: standard input: " + reason);
    EXPECT_EQ(piped.standardOutput, "");
    // Without the limit, the same input is answered.
    const RunResult free = sandbox.run();
    EXPECT_EQ(free.exitStatus, 0) << free.standardError;
}

// The series form needs the memory the same values need in the e.in form: it read them into
// an array of its own and then copied them into the engine's (8 bytes a reading at peak), so
// it refused, saying it needed less than the limit allowed, what the e.in form answered. At
// the least limit the e.in form answers within, the series form answers too; and a series
// whose values alone outgrow the limit, read through a pipe, is refused as it grows, with
// what at least it needs.
TEST(AnyLengthTest, TheSeriesFormNeedsNoMoreMemoryThanTheOther) {
    if (const char* why = whyNoLimit()) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::int32_t> values = tools::makeSequence(tools::Shape::walk, 3000000, 7);
    std::string series;
    for (const std::int32_t value : values) {
        series += std::to_string(value) + ".5\n";
    }
    std::vector<std::int32_t> scaled;
    scaled.reserve(values.size());
    for (const std::int32_t value : values) {
        scaled.push_back(value * 10 + (value < 0 ? -5 : 5));
    }
    Sandbox sandbox;
    sandbox.writeFile("e.in", tools::formatInput(scaled, {10, 5000}));
    sandbox.writeFile("data.txt", series);
    const auto limit = [](int mebibytes) {
        return std::vector<std::string>{
            "prlimit", "--as=" + std::to_string(std::int64_t{mebibytes} << 20U), "--"};
    };
    int refused = 16;
    int answered = 400;
    while (answered - refused > 1) {
        const int middle = (refused + answered) / 2;
        (sandbox.runWith({"e.in", "-"}, Sandbox::Feed::heldPipe, "", limit(middle)).exitStatus == 0
             ? answered
             : refused) = middle;
    }
    const RunResult e =
        sandbox.runWith({"e.in", "-"}, Sandbox::Feed::heldPipe, "", limit(answered));
    const RunResult series1 = sandbox.runWith({"-t", "1", "-t", "500", "data.txt", "-"},
                                              Sandbox::Feed::heldPipe, "", limit(answered));
    EXPECT_EQ(series1.exitStatus, 0) << answered << " MiB: " << series1.standardError;
    EXPECT_EQ(series1.standardOutput, e.standardOutput);
    const RunResult grown =
        sandbox.runWith({"-t", "1", "-", "-"}, Sandbox::Feed::pipe, series, limit(16));
    EXPECT_EQ(grown.exitStatus, 1);
    EXPECT_TRUE(grown.standardError.starts_with("stable_stretch: standard input:"))
        << grown.standardError;
    EXPECT_NE(grown.standardError.find(" of the series needs more than "), std::string::npos)
        << grown.standardError;
    EXPECT_TRUE(grown.standardError.ends_with(" of memory: Cannot allocate memory\n"))
        << grown.standardError;
}

}  // namespace
}  // namespace stable_stretch::testing
