// The line writer against snprintf, through buffers of every size that matter, over a
// descriptor that fails, and over writes that stop short or are interrupted.

#include "driver/line_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace stable_stretch {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Every length of decimal number, at and beside each power of ten, both signs, both ends.
std::vector<std::int32_t> edgeValues() {
    std::vector<std::int32_t> values{kIntMin, kIntMin + 1, kIntMax - 1, kIntMax};
    for (std::int64_t power = 1; power <= 1000000000; power *= 10) {
        for (const std::int64_t near : {power - 1, power, power + 1}) {
            values.push_back(static_cast<std::int32_t>(near));
            values.push_back(static_cast<std::int32_t>(-near));
        }
    }
    values.push_back(0);
    return values;
}

std::string expectedLines(const std::vector<std::int32_t>& values) {
    std::string text;
    for (const std::int32_t first : values) {
        for (const std::int32_t last : values) {
            char line[32];
            const int length = std::snprintf(line, sizeof line, "%d %d\n", first, last);
            text.append(line, static_cast<std::size_t>(length));
        }
    }
    return text;
}

// What a test's stand-in for write(2) received, and how it behaves.
struct FakeDevice {
    std::string received;
    std::size_t mostPerCall = 0;  // 0: everything asked
    int calls = 0;
    int interruptEvery = 0;  // every n-th call fails with EINTR
    int failAtCall = 0;      // this call fails with `failure`
    int failure = 0;
    bool stall = false;              // returns 0: nothing written, no reason
    std::vector<std::size_t> asked;  // the size of each call
};
FakeDevice device;

ssize_t fakeWrite(int /*descriptor*/, const void* data, std::size_t size) {
    ++device.calls;
    device.asked.push_back(size);
    if (device.interruptEvery > 0 && device.calls % device.interruptEvery == 0) {
        errno = EINTR;
        return -1;
    }
    if (device.calls == device.failAtCall) {
        errno = device.failure;
        return -1;
    }
    if (device.stall) {
        return 0;
    }
    const std::size_t taken = device.mostPerCall > 0 ? std::min(size, device.mostPerCall) : size;
    device.received.append(static_cast<const char*>(data), taken);
    return static_cast<ssize_t>(taken);
}

void writeAll(LineWriter& writer, const std::vector<std::int32_t>& values) {
    for (const std::int32_t first : values) {
        for (const std::int32_t last : values) {
            ASSERT_TRUE(writer.writePair(first, last)) << first << " " << last;
        }
    }
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(writer.error(), 0);
}

// The smallest buffer that holds a line, one more, a few lines, and the program's.
constexpr std::size_t kBufferSizes[] = {LineWriter::kLongestLine, LineWriter::kLongestLine + 1, 100,
                                        LineWriter::kBufferSize};

TEST(LineWriterTest, FormatsEveryEdgeValueAsSnprintfDoes) {
    const std::vector<std::int32_t> values = edgeValues();
    for (const std::size_t size : kBufferSizes) {
        device = {};
        std::vector<char> buffer(size);
        LineWriter writer(7, buffer, fakeWrite);
        writeAll(writer, values);
        ASSERT_EQ(device.received, expectedLines(values)) << "buffer of " << size;
    }
}

TEST(LineWriterTest, ShortAndInterruptedWritesLoseNothing) {
    const std::vector<std::int32_t> values = edgeValues();
    for (const std::size_t most : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        device = {};
        device.mostPerCall = most;
        device.interruptEvery = 3;
        std::vector<char> buffer(LineWriter::kBufferSize);
        LineWriter writer(7, buffer, fakeWrite);
        writeAll(writer, values);
        ASSERT_EQ(device.received, expectedLines(values)) << most << " bytes a call";
    }
}

// A line taken back right after it was buffered never reaches the descriptor, and every other
// line does, whatever the buffer's size: the lines before it may have gone out already, it
// has not. Every third line is taken back here, and the last one.
TEST(LineWriterTest, TakesBackTheLastLineOnly) {
    const std::vector<std::int32_t> values = edgeValues();
    for (const std::size_t size : kBufferSizes) {
        device = {};
        std::vector<char> buffer(size);
        LineWriter writer(7, buffer, fakeWrite);
        std::string expected;
        std::size_t count = 0;
        for (const std::int32_t first : values) {
            for (const std::int32_t last : values) {
                ASSERT_TRUE(writer.writePair(first, last));
                if (++count % 3 == 0) {
                    writer.withdrawLast();
                } else {
                    expected += std::to_string(first) + ' ' + std::to_string(last) + '\n';
                }
            }
        }
        ASSERT_TRUE(writer.writePair(5, 7));
        writer.withdrawLast();
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(device.received, expected) << "buffer of " << size;
    }
}

TEST(LineWriterTest, ReportsTheFirstFailureAndWritesNothingAfterIt) {
    device = {};
    device.mostPerCall = 10;
    device.failAtCall = 3;
    device.failure = EIO;
    std::vector<char> buffer(64);
    LineWriter writer(7, buffer, fakeWrite);
    bool accepted = true;
    int lines = 0;
    while (accepted && lines < 100) {
        accepted = writer.writePair(123456, 654321);
        ++lines;
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(writer.error(), EIO);
    EXPECT_EQ(device.received, "123456 654321\n123456");  // two calls of 10 bytes
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.writePair(1, 2));
    EXPECT_EQ(device.calls, 3);
}

// A line of every length from the shortest ("0 0\n", 4 bytes) to the longest.
std::vector<std::pair<std::int32_t, std::int32_t>> pairsOfEveryLength() {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t length = 4; length <= LineWriter::kLongestLine; ++length) {
        // Two numbers of up to 11 characters each ("-2147483648"), a space and a line end.
        const std::size_t digits = length - 2;
        const std::size_t firstWidth = std::min<std::size_t>(digits - 1, 11);
        const auto number = [](std::size_t width) {
            if (width == 11) {
                return kIntMin;
            }
            std::int32_t value = 1;
            for (std::size_t i = 1; i < width; ++i) {
                value *= 10;
            }
            return value;
        };
        pairs.emplace_back(number(firstWidth), number(digits - firstWidth));
    }
    return pairs;
}

// The buffer is drained before a line that may not fit: with a buffer just over one line,
// a line of every length followed by a line of every length lands at every distance from
// the buffer's end. Guard bytes after the buffer catch a line written past it.
TEST(LineWriterTest, NeverWritesPastTheBuffer) {
    const auto pairs = pairsOfEveryLength();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        char line[32];
        ASSERT_EQ(std::snprintf(line, sizeof line, "%d %d\n", pairs[i].first, pairs[i].second),
                  static_cast<int>(4 + i));
    }
    ASSERT_EQ(pairs.size(), LineWriter::kLongestLine - 3);
    constexpr std::size_t kGuard = 64;
    for (std::size_t size = LineWriter::kLongestLine; size <= 2 * LineWriter::kLongestLine;
         ++size) {
        device = {};
        std::vector<char> memory(size + kGuard, '#');
        LineWriter writer(7, std::span<char>(memory.data(), size), fakeWrite);
        std::string want;
        for (const auto& [first, firstLast] : pairs) {
            for (const auto& [second, secondLast] : pairs) {
                for (const auto& [a, b] : {std::pair{first, firstLast}, {second, secondLast}}) {
                    ASSERT_TRUE(writer.writePair(a, b));
                    // Checked at once: a writer past its end would go on writing off it.
                    ASSERT_EQ(std::string(memory.data() + size, kGuard), std::string(kGuard, '#'))
                        << "buffer of " << size << ", line " << a << " " << b;
                    char line[32];
                    want.append(line, static_cast<std::size_t>(
                                          std::snprintf(line, sizeof line, "%d %d\n", a, b)));
                }
            }
        }
        ASSERT_TRUE(writer.flush());
        ASSERT_EQ(device.received, want) << "buffer of " << size;
    }
}

// After a write fails partway, the writer knows where the last whole line it wrote ends,
// so that a file can be cut back there.
TEST(LineWriterTest, KnowsTheEndOfTheLastWholeLineWritten) {
    struct Case {
        std::size_t mostPerCall;
        int failAtCall;
        std::uint64_t written;
        std::uint64_t whole;
    };
    // Lines "123456 654321\n" of 14 bytes through a buffer of 64: 42 bytes a drain, as a
    // fourth line might not fit.
    const Case cases[] = {
        {10, 3, 20, 14},  // the second call ends inside the second line
        {14, 3, 28, 28},  // ... or right at its end
        {7, 2, 7, 0},     // inside the first line
        {0, 2, 42, 42},   // the first drain went out whole, the second not at all
        {30, 4, 72, 70},  // the second drain stops inside its third line
    };
    for (const Case& c : cases) {
        device = {};
        device.mostPerCall = c.mostPerCall;
        device.failAtCall = c.failAtCall;
        device.failure = EFBIG;
        std::vector<char> buffer(64);
        LineWriter writer(7, buffer, fakeWrite);
        for (int line = 0; line < 100 && writer.writePair(123456, 654321); ++line) {
        }
        writer.flush();
        EXPECT_EQ(writer.error(), EFBIG);
        EXPECT_EQ(writer.bytesWritten(), c.written) << c.mostPerCall << " " << c.failAtCall;
        EXPECT_EQ(writer.bytesWritten(), device.received.size());
        EXPECT_EQ(writer.wholeLineBytes(), c.whole) << c.mostPerCall << " " << c.failAtCall;
    }
    // With nothing failing, all of it is whole lines.
    device = {};
    std::vector<char> buffer(64);
    LineWriter writer(7, buffer, fakeWrite);
    writeAll(writer, edgeValues());
    EXPECT_EQ(writer.bytesWritten(), device.received.size());
    EXPECT_EQ(writer.wholeLineBytes(), device.received.size());
}

TEST(LineWriterTest, AWriteThatMakesNoProgressIsAFailure) {
    device = {};
    device.stall = true;
    std::vector<char> buffer(64);
    LineWriter writer(7, buffer, fakeWrite);
    ASSERT_TRUE(writer.writePair(1, 2));
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(writer.error(), EIO);
}

TEST(LineWriterTest, AFullDeviceReportsNoSpace) {
    const int descriptor = open("/dev/full", O_WRONLY);
    ASSERT_GE(descriptor, 0);
    std::vector<char> buffer(LineWriter::kBufferSize);
    LineWriter writer(descriptor, buffer);
    ASSERT_TRUE(writer.writePair(1, 0));
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(writer.error(), ENOSPC);
    close(descriptor);
}

TEST(LineWriterTest, AClosedDescriptorReportsIt) {
    std::vector<char> buffer(LineWriter::kBufferSize);
    LineWriter writer(-1, buffer);
    ASSERT_TRUE(writer.writePair(1, 0));
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(writer.error(), EBADF);
}

TEST(LineWriterTest, WritesThroughToAFile) {
    char name[] = "/tmp/line_writer_test.XXXXXX";
    const int descriptor = mkstemp(name);
    ASSERT_GE(descriptor, 0);
    unlink(name);
    const std::vector<std::int32_t> values = edgeValues();
    std::vector<char> buffer(LineWriter::kBufferSize);
    LineWriter writer(descriptor, buffer);
    writeAll(writer, values);
    const std::string want = expectedLines(values);
    std::string got(want.size() + 1, '\0');
    const ssize_t read = pread(descriptor, got.data(), got.size(), 0);
    close(descriptor);
    ASSERT_EQ(read, static_cast<ssize_t>(want.size()));
    got.resize(want.size());
    EXPECT_EQ(got, want);
}

// To anything but a regular file, every write is whole lines of at most a page (PIPE_BUF),
// which a pipe takes whole or not at all; to a file, the buffer at once.
TEST(LineWriterTest, WritesWholeLinesOfAPageAtMostToAPipe) {
    const std::vector<std::int32_t> values = edgeValues();
    for (const LineWriter::Output output :
         {LineWriter::Output::file, LineWriter::Output::pipe, LineWriter::Output::other}) {
        device = {};
        std::vector<char> buffer(LineWriter::kBufferSize);
        LineWriter writer(7, buffer, fakeWrite);
        writer.setOutput(output);
        writeAll(writer, values);
        ASSERT_EQ(device.received, expectedLines(values));
        std::size_t at = 0;
        std::size_t largest = 0;
        for (const std::size_t size : device.asked) {
            at += size;
            largest = std::max(largest, size);
            EXPECT_EQ(device.received[at - 1], '\n') << "a write ends inside a line";
        }
        if (output == LineWriter::Output::file) {
            EXPECT_GT(largest, LineWriter::kWholeWrite);
        } else {
            EXPECT_LE(largest, LineWriter::kWholeWrite);
            EXPECT_GT(largest, LineWriter::kWholeWrite - LineWriter::kLongestLine);
        }
    }
}

// Lines that have waited go out on flushIfDue, the last kept back where it is held (it may
// still be taken back), and nothing goes out before they have waited.
TEST(LineWriterTest, FlushesLinesThatWaitedKeepingTheLastWhereHeld) {
    for (const bool held : {false, true}) {
        device = {};
        std::vector<char> buffer(LineWriter::kBufferSize);
        LineWriter writer(7, buffer, fakeWrite);
        writer.setOutput(LineWriter::Output::pipe);
        writer.holdLastLine(held);
        ASSERT_TRUE(writer.writePair(1, 2));
        ASSERT_TRUE(writer.writePair(3, 4));
        ASSERT_TRUE(writer.flushIfDue());
        EXPECT_EQ(device.received, "") << "written before it waited";
        std::this_thread::sleep_for(LineWriter::kFlushAfter + std::chrono::milliseconds{20});
        ASSERT_TRUE(writer.flushIfDue());
        EXPECT_EQ(device.received, held ? "1 2\n" : "1 2\n3 4\n");
        writer.withdrawLast();
        ASSERT_TRUE(writer.writePair(5, 6));
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(device.received, held ? "1 2\n5 6\n" : "1 2\n3 4\n5 6\n");
    }
}

}  // namespace
}  // namespace stable_stretch
