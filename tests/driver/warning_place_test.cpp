// The one warning about an input, read from a regular file and through a pipe split anywhere,
// against an independent count: the place fscanf stops, its line and column counted here.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/driver_run.hpp"
#include "support/warning_check.hpp"

namespace stable_stretch::testing {
namespace {

// Numbers and white space with the usual faults mixed in: strays, lone signs, byte-order
// marks whole or cut short, line ends of both kinds, an end anywhere.
std::string randomInput(std::mt19937& random) {
    static const std::string_view kPieces[] = {" ",
                                               "\n",
                                               "\r\n",
                                               "\t",
                                               "  ",
                                               "-",
                                               "+",
                                               "x",
                                               ".",
                                               "#",
                                               std::string_view("\0", 1),
                                               "\xA0",
                                               "\xEF\xBB\xBF",
                                               "\xEF",
                                               "\xEF\xBB",
                                               "\xC3\xA9",
                                               "\x1B",
                                               "'",
                                               "\\"};
    std::string text;
    const std::size_t tokens = random() % 24;
    for (std::size_t i = 0; i < tokens; ++i) {
        if (random() % 4 != 0) {
            text += std::to_string(static_cast<int>(random() % 9) - 1);
            text += random() % 3 == 0 ? "\n" : " ";
        } else {
            text += kPieces[random() % std::size(kPieces)];
        }
    }
    return text;
}

TEST(WarningPlaceTest, FileAndPipeAgreeWithTheCountOnRandomInputs) {
    const std::uint32_t seed = 1229;
    std::mt19937 random(seed);
    for (int round = 0; round < 3000; ++round) {
        const std::string input = randomInput(random);
        WarningRunShape shape;
        for (std::size_t i = random() % 4; i > 0; --i) {
            shape.chunks.push_back(1 + random() % 6);
        }
        const std::size_t buffers[] = {1, 2, 3, 7, 64, 65536};
        shape.bufferSize = buffers[random() % std::size(buffers)];
        shape.mapLeast = random() % 4 == 0 ? 0 : MappedInput::kLeast;
        const std::string difference = checkWarning(input, shape);
        ASSERT_EQ(difference, "") << "seed " << seed << " round " << round;
    }
}

// Sequences longer than the program once held (600010 values) are read as any other: the
// warning about them is the one the count calls for, not a refusal. Found by the fuzzer.
TEST(WarningPlaceTest, LengthsPastTheOldLimitAreWarnedAbout) {
    const std::string inputs[] = {std::string("666666E\x01--"), "600011\n1 2 x", "2000000 - 5",
                                  "600010 1", "16777216 +"};
    for (const std::string& input : inputs) {
        for (const std::size_t buffer : {std::size_t{64}, std::size_t{65536}}) {
            WarningRunShape shape;
            shape.bufferSize = buffer;
            EXPECT_EQ(checkWarning(input, shape), "");
        }
    }
}

// However the pipe splits the mark, and whatever the reader's buffer, it is named as such; a
// mark cut short is a byte like any other.
TEST(WarningPlaceTest, ByteOrderMarkIsNamedWhereverThePipeSplitsIt) {
    struct Case {
        std::string input;
        std::string warning;
    };
    const std::string kBom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {kBom + "3 1 2 3 1 0\n",
         "1:1: warning: a UTF-8 byte-order mark cannot start the sequence length; the sequence "
         "is empty and no query is answered"},
        {"3 1\n" + kBom + "2 3 1 0\n",
         "2:1: warning: a UTF-8 byte-order mark cannot start value 2 of 3; values 2 to 3 count "
         "as 0 and no query is answered"},
        {"3 1 2 3 2 0 " + kBom,
         "1:13: warning: a UTF-8 byte-order mark cannot start tolerance 2 of 2; query 2 takes "
         "tolerance 0, the last one read"},
        {"3 1 2 3 2 0 \xEF\xBB",
         "1:13: warning: '\\xEF' cannot start tolerance 2 of 2; query 2 takes tolerance 0, the "
         "last one read"},
        {"3 1 2 3 2 0 \xEF\xBBx 5",
         "1:13: warning: '\\xEF' cannot start tolerance 2 of 2; query 2 takes tolerance 0, the "
         "last one read"},
    };
    for (const Case& c : cases) {
        const std::size_t at = c.input.find('\xEF');
        // Pipe chunks ending at each byte around the mark, and buffers ending there too.
        for (std::size_t split = at; split <= at + 3 && split <= c.input.size(); ++split) {
            for (const std::size_t bufferSize :
                 {std::size_t{1}, std::size_t{2}, split + 1, std::size_t{65536}}) {
                std::vector<std::size_t> chunks = {split, 1, 1, 1, 4096};
                if (split == 0) {
                    chunks.erase(chunks.begin());
                }
                const std::string where = visibleBytes(c.input) + ", the pipe split at " +
                                          std::to_string(split) + ", buffer " +
                                          std::to_string(bufferSize);
                const std::string want = "stable_stretch: e.in:" + c.warning + "\n";
                const DriverRun piped = runThroughPipe(c.input, chunks, bufferSize);
                EXPECT_EQ(piped.messages, want) << where;
                const DriverRun file = runOnFile(c.input, bufferSize);
                EXPECT_EQ(file.messages, want) << where;
                EXPECT_EQ(piped.answers, file.answers) << where;
            }
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
