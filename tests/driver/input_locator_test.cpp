// Byte offsets turned into lines and columns, for an input read once through small fills and
// for a regular file read again, against a count made one byte at a time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_locator.hpp"
#include "reader/number_reader.hpp"
#include "support/sandbox.hpp"
#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {
namespace {

TextPosition countedPosition(std::string_view text, std::size_t offset) {
    TextPosition position;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else {
            ++position.column;
        }
    }
    return position;
}

std::string randomText(std::mt19937& random, std::size_t size) {
    static constexpr std::string_view kAlphabet = "\n\n \t\r0123456789-+x";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kAlphabet[random() % kAlphabet.size()];
    }
    return text;
}

// Hands out the text in pieces of random size, as a pipe may.
struct ChunkSource {
    std::string_view text;
    std::mt19937* random;
    std::size_t at = 0;

    static std::ptrdiff_t deliver(void* context, char* buffer, std::size_t capacity) {
        auto& self = *static_cast<ChunkSource*>(context);
        const std::size_t piece =
            std::min({capacity, self.text.size() - self.at, 1 + (*self.random)() % 7});
        std::copy_n(self.text.data() + self.at, piece, buffer);
        self.at += piece;
        return static_cast<std::ptrdiff_t>(piece);
    }
};

TEST(InputLocatorTest, InputReadOnceKnowsItsCurrentFillAndTheByteBefore) {
    std::mt19937 random(1213);
    for (int round = 0; round < 200; ++round) {
        const std::string text = randomText(random, random() % 300);
        ChunkSource source{text, &random};
        InputLocator locator(&ChunkSource::deliver, &source, -1);
        ASSERT_FALSE(locator.regularFile());
        std::vector<char> buffer(1 + random() % 8);
        std::size_t fillStart = 0;
        for (;;) {
            const std::ptrdiff_t got = InputLocator::fill(&locator, buffer.data(), buffer.size());
            const std::size_t fillEnd =
                fillStart + static_cast<std::size_t>(std::max<std::ptrdiff_t>(got, 0));
            for (std::size_t offset = fillStart; offset <= fillEnd; ++offset) {
                const TextPosition want = countedPosition(text, offset);
                const TextPosition placed = locator.locate(offset);
                ASSERT_EQ(placed.line, want.line) << "round " << round << " offset " << offset;
                ASSERT_EQ(placed.column, want.column) << "round " << round << " offset " << offset;
                // The byte after the fill is read ahead (it goes to the next fill, as the
                // fills after show), and none past the end.
                char byte = 0;
                ASSERT_EQ(locator.bytesAt(offset, &byte, 1), offset < text.size() ? 1U : 0U);
                if (offset < text.size()) {
                    ASSERT_EQ(byte, text[offset]);
                }
            }
            // The byte before the fill: known, and placed when no line ends at it.
            if (fillStart > 0) {
                char byte = 0;
                ASSERT_EQ(locator.bytesAt(fillStart - 1, &byte, 1), 1U);
                ASSERT_EQ(byte, text[fillStart - 1]);
                if (text[fillStart - 1] != '\n') {
                    const TextPosition want = countedPosition(text, fillStart - 1);
                    const TextPosition placed = locator.locate(fillStart - 1);
                    ASSERT_EQ(placed.line, want.line) << "round " << round;
                    ASSERT_EQ(placed.column, want.column) << "round " << round;
                }
            }
            if (got <= 0) {
                break;
            }
            fillStart = fillEnd;
        }
    }
}

// Bytes asked for past the fill are read ahead from the source and handed to the next fills
// in order, and the end or failure the source met after them comes after them.
TEST(InputLocatorTest, BytesReadAheadGoToTheNextFills) {
    std::mt19937 random(1231);
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomText(random, random() % 40);
        StringSource source{text, 1 + random() % 5};
        const bool failing = round % 3 == 0;
        if (failing) {
            source.failAt = random() % (text.size() + 1);
        }
        InputLocator locator(&StringSource::deliver, &source, -1);
        std::vector<char> buffer(1 + random() % 8);
        std::string delivered;
        std::ptrdiff_t got = 0;
        for (;;) {
            got = InputLocator::fill(&locator, buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            const std::size_t fillStart = delivered.size();
            delivered.append(buffer.data(), static_cast<std::size_t>(got));
            // Now and then, the fill's last bytes and more.
            if (random() % 2 == 0) {
                const std::size_t from = fillStart + random() % static_cast<std::size_t>(got);
                char ahead[InputLocator::kAhead + 4] = {};
                const std::size_t want = 1 + random() % sizeof ahead;
                const std::size_t count = locator.bytesAt(from, ahead, want);
                const std::size_t known =
                    failing ? std::min(text.size(), source.failAt) : text.size();
                const std::size_t most = delivered.size() + InputLocator::kAhead;
                ASSERT_EQ(count, std::min({want, known - from, most - from})) << "round " << round;
                ASSERT_EQ(std::string(ahead, count), text.substr(from, count)) << "round " << round;
            }
        }
        ASSERT_EQ(delivered, text.substr(0, delivered.size())) << "round " << round;
        if (failing) {  // the source fails once `failAt` bytes are out, even at the end
            ASSERT_EQ(got, -1) << "round " << round;
            ASSERT_EQ(errno, EIO) << "round " << round;
            ASSERT_EQ(delivered.size(), source.failAt) << "round " << round;
        } else {
            ASSERT_EQ(got, 0) << "round " << round;
            ASSERT_EQ(delivered, text) << "round " << round;
        }
        // The end and the failure stay.
        ASSERT_EQ(InputLocator::fill(&locator, buffer.data(), buffer.size()), got);
    }
}

TEST(InputLocatorTest, RegularFileIsReadAgainFromWhereTheReadingStarted) {
    std::mt19937 random(1217);
    const Sandbox sandbox;
    for (int round = 0; round < 50; ++round) {
        // Some rounds are longer than one pass of the file's chunks.
        const std::size_t size = round % 10 == 0 ? 40000 + random() % 1000 : random() % 300;
        const std::string text = randomText(random, size);
        sandbox.writeFile("text", text);
        int fd = open((sandbox.workDir() / "text").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The reading may start inside the file, as for a standard input already read from.
        const std::size_t start = text.empty() ? 0 : random() % text.size();
        ASSERT_EQ(lseek(fd, static_cast<off_t>(start), SEEK_SET), static_cast<off_t>(start));
        const std::string_view read = std::string_view(text).substr(start);
        InputLocator locator(readFileDescriptor, &fd, fd);
        ASSERT_TRUE(locator.regularFile());
        char buffer[64];
        while (InputLocator::fill(&locator, buffer, sizeof buffer) > 0) {
        }
        const std::size_t step = read.size() > 1000 ? 997 : 1;
        for (std::size_t offset = 0; offset <= read.size(); offset += step) {
            const TextPosition want = countedPosition(read, offset);
            const TextPosition got = locator.locate(offset);
            ASSERT_EQ(got.line, want.line) << "round " << round << " offset " << offset;
            ASSERT_EQ(got.column, want.column) << "round " << round << " offset " << offset;
            const std::size_t rest = read.find_first_not_of(" \t\n\v\f\r", offset);
            ASSERT_EQ(locator.findNonSpace(offset),
                      rest == std::string_view::npos ? -1 : static_cast<std::int64_t>(rest))
                << "round " << round << " offset " << offset;
        }
        close(fd);
    }
}

}  // namespace
}  // namespace stable_stretch::testing
