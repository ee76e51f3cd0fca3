// End to end: the program on input files that fail under it. A file on a FUSE file system
// whose reads fail with EIO at a chosen byte, read by read(2) or mapped (one file past the
// mapping's window), failing from the start or after the mapping was populated; and a mapped
// file cut short under the reader and written back before the run ends. Every run ends (a
// hang is killed and fails), with exit status 1 and exactly the message that says what
// happened, no warning, and the answer lines of the tolerances read whole before the fault.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/line_writer.hpp"
#include "reader/mapped_input.hpp"
#include "support/address_limit.hpp"
#include "support/faulty_fs.hpp"
#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

constexpr std::size_t kPage = 4096;
// A run that takes longer has hung: MAP_POPULATE once asked for a failing page forever.
constexpr std::chrono::seconds kTimeLimit{60};

// An input whose answers are known without the program: the values 0, 7, 14, ..., sorted,
// so that the longest window within tolerance t is the first t / 7 + 1 values, each written
// after `zeros` leading zeros; and tolerances from 70000 to 419999, so that every answer line
// is "1 " and five digits. Where the values end and each tolerance lies is kept.
struct Layout {
    std::string text;
    std::size_t valuesEnd = 0;
    std::vector<std::size_t> toleranceStarts;
    std::vector<std::size_t> toleranceEnds;  // one past each tolerance's last digit
    std::vector<std::string> lines;          // the answer line of each query

    // The tolerances read whole when the bytes from `offset` on cannot be read: those whose
    // end, the byte that ends the number, lies before it.
    [[nodiscard]] std::size_t wholeBefore(std::size_t offset) const {
        return static_cast<std::size_t>(
            std::lower_bound(toleranceEnds.begin(), toleranceEnds.end(), offset) -
            toleranceEnds.begin());
    }

    // The first digit at or after `offset` that has digits on both sides.
    [[nodiscard]] std::size_t insideNumber(std::size_t offset) const {
        const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
        while (!(digit(offset - 1) && digit(offset) && digit(offset + 1))) {
            ++offset;
        }
        return offset;
    }
};

Layout makeLayout(int valueCount, int queryCount, std::size_t zeros, std::uint32_t seed) {
    std::mt19937 random(seed);
    Layout layout;
    std::string& text = layout.text;
    text = std::to_string(valueCount) + "\n";
    for (int i = 0; i < valueCount; ++i) {
        text.append(zeros, '0');
        text += std::to_string(7 * i);
        text += i % 10 == 9 ? '\n' : ' ';
    }
    layout.valuesEnd = text.size();
    text += '\n';
    text += std::to_string(queryCount);
    text += '\n';
    for (int j = 0; j < queryCount; ++j) {
        const int tolerance = 70000 + static_cast<int>(random() % 350000);
        layout.toleranceStarts.push_back(text.size());
        text += std::to_string(tolerance);
        layout.toleranceEnds.push_back(text.size());
        text += j % 10 == 9 ? '\n' : ' ';
        layout.lines.push_back("1 " + std::to_string(std::min(valueCount, tolerance / 7 + 1)) +
                               "\n");
    }
    return layout;
}

// Read by read(2); mapped, in one window; mapped, past the first window.
const Layout& smallLayout() {
    static const Layout layout = makeLayout(10000, 15000, 0, 31);
    return layout;
}
// A full line buffer holds 8190 of these lines: 15000 queries make one buffer and the last
// lines, 20000 two buffers and the last lines.
const Layout& mappedLayout() {
    static const Layout layout = makeLayout(60000, 15000, 0, 32);
    return layout;
}
const Layout& twoBuffersLayout() {
    static const Layout layout = makeLayout(60000, 20000, 0, 34);
    return layout;
}
const Layout& pastWindowLayout() {
    static const Layout layout = makeLayout(600000, 20000, 8, 33);
    return layout;
}

// How many of the layout's answer lines `output` holds, in order, or -1 if it holds anything
// else; the line count in the message when it does.
long answerLinesIn(const std::string& output, const Layout& layout) {
    std::size_t at = 0;
    long count = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\n', at);
        if (end == std::string::npos || static_cast<std::size_t>(count) >= layout.lines.size() ||
            output.compare(at, end + 1 - at, layout.lines[static_cast<std::size_t>(count)]) != 0) {
            return -1;
        }
        at = end + 1;
        ++count;
    }
    return count;
}

// "e.in" in the sandbox, a symbolic link to the file on `fs`, so that messages name "e.in".
void linkInput(const Sandbox& sandbox, const FaultyFs& fs) {
    std::filesystem::create_symlink(fs.path(), sandbox.workDir() / "e.in");
}

// Under a launcher such as valgrind (STABLE_STRETCH_LAUNCHER), which reads a mapped file
// itself and says on standard error when it cannot, and runs far slower than the time limit
// allows for, the messages and the timing are not the program's alone.
bool underLauncher() {
    const char* launcher = std::getenv("STABLE_STRETCH_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

// A file that fails to be read at one byte, from the start: the read path meets the failure
// as read(2) returns it; a mapped window that holds the byte cannot be populated and is read
// by pread(2), which meets it alike. Through the page cache the failure takes the byte's
// page, and a read fails whole: the last tolerance read whole may lie up to 64 KiB (a read of
// the reader's buffer) and a page before the failing byte.
TEST(InputFaultsTest, AnUnreadableByteFailsTheRunPromptly) {
    if (underLauncher()) {
        GTEST_SKIP() << "not under STABLE_STRETCH_LAUNCHER";
    }
    struct Case {
        const char* name;
        const Layout& layout;
        std::size_t failAt;
    };
    const Layout& small = smallLayout();
    const Layout& mapped = mappedLayout();
    const Layout& past = pastWindowLayout();
    const Case cases[] = {
        {"read, the first byte", small, 0},
        {"read, inside a tolerance", small, small.insideNumber(small.toleranceStarts[12000])},
        {"mapped, the first byte", mapped, 0},
        {"mapped, inside a value", mapped, mapped.insideNumber(mapped.valuesEnd / 2)},
        {"mapped, inside a tolerance", mapped, mapped.insideNumber(mapped.toleranceStarts[12000])},
        {"mapped, the last tolerance's line end", mapped, mapped.text.size() - 1},
        {"past the window, inside a value", past, past.insideNumber(MappedInput::kWindow + 300000)},
        {"past the window, inside a tolerance", past,
         past.insideNumber(past.toleranceStarts[15000])},
    };
    ASSERT_LT(small.text.size(), MappedInput::kLeast);
    ASSERT_GT(mapped.text.size(), MappedInput::kLeast);
    ASSERT_LT(mapped.text.size(), MappedInput::kWindow);
    ASSERT_GT(past.toleranceStarts[0], MappedInput::kWindow + 300000);
    constexpr std::size_t kSlack = (64 << 10) + kPage;
    for (const FaultyFs::Caching caching :
         {FaultyFs::Caching::pageCache, FaultyFs::Caching::directIo}) {
        for (const Case& c : cases) {
            const std::string where =
                std::string(c.name) +
                (caching == FaultyFs::Caching::pageCache ? ", page cache" : ", direct I/O");
            FaultyFs fs("e.in", c.layout.text, caching);
            if (!fs.ready()) {
                GTEST_SKIP() << fs.problem();
            }
            fs.failReads(c.failAt, c.failAt + 1);
            Sandbox sandbox;
            sandbox.setTimeLimit(kTimeLimit);
            linkInput(sandbox, fs);
            const RunResult result = sandbox.run();
            ASSERT_FALSE(result.timedOut) << where;
            EXPECT_EQ(result.exitStatus, 1) << where;
            EXPECT_EQ(result.standardError, "stable_stretch: e.in: Input/output error\n") << where;
            const long lines = answerLinesIn(sandbox.readFile("e.out"), c.layout);
            EXPECT_GE(lines, static_cast<long>(
                                 c.layout.wholeBefore(c.failAt > kSlack ? c.failAt - kSlack : 0)))
                << where;
            EXPECT_LE(lines, static_cast<long>(c.layout.wholeBefore(c.failAt))) << where;
        }
    }
}

// "e.out" as a pipe with room for one page, read by a thread of the test, so that a test can
// act while the program is held at a known place. The program writes whole lines, at most a
// page a write, and blocks once the pipe is full; it writes when its line buffer
// (LineWriter::kBufferSize bytes) fills, at the end, and when lines have waited 100 ms,
// always keeping back the last line of a mapped input (it may yet be taken back). The pipe is
// left unread until it is full: the program then waits on it, having read no more
// tolerances than a buffer holds lines, and `atFirstLines` runs. Once `lines` answer lines
// have arrived, `afterLines` runs: when those are the lines before a stop of the reading,
// the last of them went out only after the program dealt with the stop.
class HeldOutput {
public:
    HeldOutput(const Sandbox& sandbox, std::function<void()> atFirstLines,
               std::function<void()> afterLines, std::size_t lines)
        : atFirstLines_(std::move(atFirstLines)),
          afterLines_(std::move(afterLines)),
          lines_(lines) {
        const std::filesystem::path path = sandbox.workDir() / "e.out";
        // Opened before the program runs, so that its own opening does not wait, and made
        // small before it writes.
        if (mkfifo(path.c_str(), 0600) != 0 ||
            (pipe_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0 ||
            fcntl(pipe_, F_SETPIPE_SZ, static_cast<int>(kPage)) < 0) {
            throw std::runtime_error("cannot make e.out a small pipe");
        }
        reader_ = std::thread([this] { readAll(); });
    }
    ~HeldOutput() {
        finish();
        close(pipe_);
    }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;
    HeldOutput(HeldOutput&&) = delete;
    HeldOutput& operator=(HeldOutput&&) = delete;

    // Everything the program wrote, once it has ended.
    std::string take() {
        finish();
        return received_;
    }

private:
    void finish() {
        ended_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    // Whether the program waits on the pipe: it holds a page, and no line fits; or it has held
    // the same bytes for half a second (a first write of a few lines, where a page's write
    // then waits for room for all of it).
    [[nodiscard]] bool full() {
        int held = 0;
        if (ioctl(pipe_, FIONREAD, &held) != 0) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (held != lastHeld_) {
            lastHeld_ = held;
            heldSince_ = now;
        }
        return held >= static_cast<int>(kPage) ||
               (held > 0 && now - heldSince_ >= std::chrono::milliseconds{500});
    }

    void readAll() {
        bool first = true;
        bool after = true;
        char bytes[kPage];
        for (;;) {
            if (first && !full()) {
                if (ended_) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds{1});
                continue;
            }
            if (first) {
                first = false;
                atFirstLines_();
            }
            pollfd ready{pipe_, POLLIN, 0};
            // Until a writer came and went, a pipe shows no end: the program's end is told.
            if (poll(&ready, 1, 50) <= 0) {
                if (ended_) {
                    return;
                }
                continue;
            }
            const ssize_t got = read(pipe_, bytes, sizeof bytes);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                return;
            }
            if (got > 0) {
                received_.append(bytes, static_cast<std::size_t>(got));
            }
            if (after && static_cast<std::size_t>(
                             std::count(received_.begin(), received_.end(), '\n')) >= lines_) {
                after = false;
                afterLines_();
            }
        }
    }

    std::function<void()> atFirstLines_;
    std::function<void()> afterLines_;
    std::size_t lines_;
    int lastHeld_ = 0;
    std::chrono::steady_clock::time_point heldSince_;
    int pipe_ = -1;
    std::string received_;
    std::atomic<bool> ended_{false};
    std::thread reader_;
};

// A mapped file whose reads start to fail after its window was populated: its pages are
// dropped while the program waits on its output, and a page the reader has yet to reach
// fails when it is read again. The reader reads zeros there, which are no character of the
// file's: no warning about one, and the message is the read error's, not a shrink's.
TEST(InputFaultsTest, APageThatFailsAfterTheMappingFailsTheRun) {
    if (underLauncher()) {
        GTEST_SKIP() << "not under STABLE_STRETCH_LAUNCHER";
    }
    const Layout& layout = mappedLayout();
    for (const FaultyFs::Caching caching :
         {FaultyFs::Caching::pageCache, FaultyFs::Caching::directIo}) {
        const std::string where =
            caching == FaultyFs::Caching::pageCache ? "page cache" : "direct I/O";
        FaultyFs fs("e.in", layout.text, caching);
        if (!fs.ready()) {
            GTEST_SKIP() << fs.problem();
        }
        const std::size_t failAt = layout.insideNumber(layout.toleranceStarts[12000]);
        Sandbox sandbox;
        sandbox.setTimeLimit(kTimeLimit);
        linkInput(sandbox, fs);
        HeldOutput output(
            sandbox,
            [&] {
                fs.failReads(failAt, failAt + 1);
                fs.dropCachedPages();
            },
            [] {}, 0);
        const RunResult result = sandbox.run();
        const std::string answers = output.take();
        ASSERT_FALSE(result.timedOut) << where;
        EXPECT_EQ(result.exitStatus, 1) << where;
        EXPECT_EQ(result.standardError, "stable_stretch: e.in: Input/output error\n") << where;
        // The failing byte's page reads as zeros: the tolerance it cuts is taken back.
        EXPECT_EQ(answerLinesIn(answers, layout),
                  static_cast<long>(layout.wholeBefore(failAt / kPage * kPage)))
            << where;
    }
}

// A mapped file cut short while the program waits on its output, before the reader gets to
// the cut, and written back to its whole length once the reader has stopped at it: the file's
// size at the end is what it was, but the reader read zeros after the cut (the rest of its
// page, and a page it lost past that), and a zero stops every read. The run says the file
// shrank, and keeps the lines of the tolerances before the cut: a tolerance the cut runs
// through (or ends right at) was read cut short, and its line is taken back.
TEST(InputFaultsTest, AFileCutShortAndWrittenBackFailsTheRun) {
    if (underLauncher()) {
        GTEST_SKIP() << "not under STABLE_STRETCH_LAUNCHER";
    }
    // The cuts among the tolerances of the second buffer's lines: the program then waits on
    // its output for the second buffer after it has read past the cut, before its end, and
    // the file is whole again by then. Or in the last tolerance, read before the last lines.
    const Layout& two = twoBuffersLayout();
    const Layout& last = mappedLayout();
    // A tolerance with a page end inside it.
    std::size_t atPageEnd = 0;
    for (std::size_t j = 11000; atPageEnd == 0; ++j) {
        const std::size_t pageEnd = (two.toleranceEnds[j] - 1) / kPage * kPage;
        if (pageEnd > two.toleranceStarts[j]) {
            atPageEnd = pageEnd;
        }
    }
    struct Case {
        const char* name;
        const Layout& layout;
        std::size_t cut;
    };
    const Case cases[] = {
        {"inside a tolerance", two, two.insideNumber(two.toleranceStarts[12000])},
        {"inside a tolerance, at a page end", two, atPageEnd},
        {"right after a tolerance", two, two.toleranceEnds[12000]},
        {"before a tolerance", two, two.toleranceStarts[12000]},
        {"inside the last tolerance", last, last.insideNumber(last.toleranceStarts.back())},
    };
    for (const Case& c : cases) {
        const Layout& layout = c.layout;
        Sandbox sandbox;
        sandbox.setTimeLimit(kTimeLimit);
        sandbox.writeFile("e.in", layout.text);
        const std::filesystem::path input = sandbox.workDir() / "e.in";
        HeldOutput output(
            sandbox, [&] { std::filesystem::resize_file(input, c.cut); },
            [&] {
                // Written back by appending: a cut page comes back with its bytes.
                std::filesystem::resize_file(input, c.cut);
                std::ofstream rest(input, std::ios::binary | std::ios::app);
                rest << layout.text.substr(c.cut);
            },
            layout.wholeBefore(c.cut));
        const RunResult result = sandbox.run();
        const std::string answers = output.take();
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.standardError, "stable_stretch: e.in: file shrank while it was read\n")
            << c.name;
        EXPECT_EQ(answerLinesIn(answers, layout), static_cast<long>(layout.wholeBefore(c.cut)))
            << c.name;
        EXPECT_EQ(sandbox.readFile("e.in"), layout.text) << c.name;
    }
}

// A NUL the file holds stops the reader as the zeros of a lost page do: the file is asked,
// and as it holds the NUL, it is warned about as any other character, and the line of the
// tolerance it ends stays.
TEST(InputFaultsTest, ANulOfTheFilesOwnIsNoFault) {
    const Layout& layout = mappedLayout();
    std::string input = layout.text;
    input.back() = '\0';  // the line end after the last tolerance
    Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    const RunResult result = sandbox.run();
    EXPECT_EQ(result.exitStatus, 0);
    const std::size_t lines =
        static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
    EXPECT_EQ(result.standardError,
              "stable_stretch: e.in:" + std::to_string(lines + 1) + ":" +
                  std::to_string(input.size() - 1 - input.rfind('\n')) +
                  ": warning: '\\0' after the last tolerance; the rest of the input is not read\n");
    EXPECT_EQ(answerLinesIn(sandbox.readFile("e.out"), layout),
              static_cast<long>(layout.lines.size()));
}

// Runs the program on `arguments` with its first mapping held (tests/support/pause_mapping)
// until `whileHeld` has run, from a thread of the test's.
RunResult runWithMappingHeld(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                             const std::function<void()>& whileHeld) {
    const std::filesystem::path marker = sandbox.workDir().parent_path() / "mapping-held";
    std::filesystem::remove(marker);
    std::atomic<bool> done{false};
    std::thread actor([&] {
        while (!done && !std::filesystem::exists(marker)) {
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        if (!done) {
            whileHeld();
            std::filesystem::remove(marker);
        }
    });
    RunResult result =
        sandbox.runWith(arguments, Sandbox::Feed::heldPipe, "",
                        {"/usr/bin/env", std::string("LD_PRELOAD=") + STABLE_STRETCH_PAUSE_MAPPING,
                         "STABLE_STRETCH_PAUSE_MARKER=" + marker.string()});
    done = true;
    actor.join();
    return result;
}

// A mapped file cut short by a few bytes once it is mapped: the rest of its last page reads as
// zeros, and a page past the new end is lost. Both forms say the file shrank; the series form
// read the zeros as part of its last word and said "'7.5\0' is not a number". A NUL the file
// holds itself is no fault, and is named as the word it stops.
TEST(InputFaultsTest, AFileCutShortUnderTheMappingShrankInBothForms) {
    if (underLauncher()) {
        GTEST_SKIP() << "not under STABLE_STRETCH_LAUNCHER";
    }
    if (sanitizerBeyondAddressLimits() != nullptr) {
        GTEST_SKIP()
            << "a sanitizer's runtime must be the first library loaded, before any preloaded";
    }
    std::string series;
    for (int i = 0; i < 300000; ++i) {
        series += std::to_string(i % 1000) + ".5\n";
    }
    const std::string batch = makeLayout(60000, 15000, 0, 35).text;
    ASSERT_GT(series.size(), MappedInput::kLeast);
    ASSERT_GT(batch.size(), MappedInput::kLeast);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const std::string& text;
    };
    const Case cases[] = {{"the series", {"-t", "1", "e.in", "-"}, series},
                          {"e.in", {"e.in", "-"}, batch}};
    for (const Case& c : cases) {
        for (const std::size_t cut :
             {std::size_t{1}, std::size_t{3}, std::size_t{6}, kPage + 10, 5 * kPage}) {
            const std::string where = std::string(c.name) + ", " + std::to_string(cut) + " bytes";
            Sandbox sandbox;
            sandbox.setTimeLimit(kTimeLimit);
            sandbox.writeFile("e.in", c.text);
            const RunResult result = runWithMappingHeld(sandbox, c.arguments, [&] {
                std::filesystem::resize_file(sandbox.workDir() / "e.in", c.text.size() - cut);
            });
            ASSERT_FALSE(result.timedOut) << where;
            EXPECT_EQ(result.exitStatus, 1) << where;
            EXPECT_EQ(result.standardError, "stable_stretch: e.in: file shrank while it was read\n")
                << where;
        }
    }
    Sandbox sandbox;
    std::string own = series;
    own[own.size() - 2] = '\0';  // "999.\0\n"
    sandbox.writeFile("e.in", own);
    const RunResult result = runWithMappingHeld(sandbox, {"-t", "1", "e.in", "-"}, [] {});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "stable_stretch: e.in:300000:1: '999.\\0' is not a number\n");
}

}  // namespace
}  // namespace stable_stretch::testing
