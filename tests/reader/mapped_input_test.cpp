// The number reader lent a regular file's bytes where they lie (MappedInput, a window at a
// time) against the same reader copying them by read(2): every read alike, through read() and
// through readMany() with each block parse, with windows of a few pages so that window ends fall
// among the numbers; a lender of string pieces with chosen slack around them; files that are
// not mapped, that grow, that are cut short while they are read, and that fail to be read (on a
// FUSE file system with read faults).

#include "reader/mapped_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/block_parse_dispatch.hpp"
#include "reader/number_reader.hpp"
#include "support/faulty_fs.hpp"
#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Windows of one page (which MappedInput makes two, as a window starts up to a page before
// the next byte), two and three: a window end every page or two.
const std::size_t kWindows[] = {kPage, 2 * kPage, 3 * kPage};

// A descriptor, closed with this.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {
        if (descriptor_ < 0) {
            throw std::runtime_error("cannot open a scratch file");
        }
    }
    ~Descriptor() { close(descriptor_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    // A reader's source takes the descriptor's address as its context.
    int& get() { return descriptor_; }

private:
    int descriptor_;
};

// A file in the temporary directory holding `content`, removed with this.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view content) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mapped_input.XXXXXX").string();
        descriptor_ = mkstemp(pattern.data());
        if (descriptor_ < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        path_ = pattern;
        append(content);
    }
    ~ScratchFile() {
        close(descriptor_);
        unlink(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ScratchFile(ScratchFile&&) = delete;
    ScratchFile& operator=(ScratchFile&&) = delete;

    void append(std::string_view bytes) const {
        const off_t end = lseek(descriptor_, 0, SEEK_END);
        if (end < 0 || pwrite(descriptor_, bytes.data(), bytes.size(), end) !=
                           static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("cannot write a scratch file");
        }
    }

    void truncate(off_t size) const {
        if (ftruncate(descriptor_, size) != 0) {
            throw std::runtime_error("cannot truncate a scratch file");
        }
    }

    // A new descriptor reading the file from `offset`.
    [[nodiscard]] int openAt(off_t offset) const {
        const int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0 && lseek(descriptor, offset, SEEK_SET) != offset) {
            close(descriptor);
            return -1;
        }
        return descriptor;
    }

private:
    int descriptor_ = -1;
    std::string path_;
};

// A reader lent the file's bytes from `offset` on by a MappedInput (through its lend whether
// it maps the file or not); `buffer` takes what is read by pread(2) or read(2).
struct LentFile {
    Descriptor descriptor;
    MappedInput input;
    std::vector<char> buffer;
    NumberReader reader;

    LentFile(const ScratchFile& file, off_t offset, std::size_t window, std::size_t least = 0,
             std::size_t bufferSize = 4096)
        : LentFile(file.openAt(offset), window, least, bufferSize) {}

    // The same for a file opened elsewhere, such as on a FaultyFs.
    LentFile(int opened, std::size_t window, std::size_t least, std::size_t bufferSize)
        : descriptor(opened),
          input(descriptor.get(), window, least),
          buffer(bufferSize),
          reader(buffer.data(), buffer.size(), &readFileDescriptor, &descriptor.get()) {
        reader.lendFrom(&MappedInput::lend, &input, &MappedInput::release);
    }
};

// The reference: the same file from `offset` on, copied by read(2) into the buffer.
struct CopiedFile {
    Descriptor descriptor;
    std::vector<char> buffer;
    NumberReader reader;

    explicit CopiedFile(const ScratchFile& file, off_t offset = 0, std::size_t bufferSize = 65536)
        : descriptor(file.openAt(offset)),
          buffer(bufferSize),
          reader(buffer.data(), buffer.size(), &readFileDescriptor, &descriptor.get()) {}
};

// What one readMany() call said: the values it stored, then what the read that stopped it
// left in its target (a number outside the band, or untouched).
struct ManyCall {
    std::vector<std::int32_t> values;
    std::int32_t stored;
    ReadOutcome outcome;
    std::uint64_t consumed;
    std::string text;
    bool operator==(const ManyCall&) const = default;
};

std::string describe(const ManyCall& call) {
    std::string shown = std::to_string(call.stored) + " stored, " + outcomeName(call.outcome) +
                        " at " + std::to_string(call.consumed) + " \"" + visibleBytes(call.text) +
                        "\", values";
    for (std::size_t i = 0; i < call.values.size() && i < 12; ++i) {
        shown += ' ';
        shown += std::to_string(call.values[i]);
    }
    return shown + (call.values.size() > 12 ? " ..." : "");
}

struct Band {
    std::int32_t lowest;
    std::int32_t highest;
};

// Bands: every 32-bit value, the program's, a narrow one, one that refuses every number.
constexpr Band kBands[] = {
    {-2147483647 - 1, 2147483647}, {-1000000000, 1000000000}, {-5000, 70000}, {10, 9}};

// Counts readMany is asked for, in turn: one at a time, a few, many, more than any file holds.
const std::vector<std::int32_t> kCounts[] = {{1}, {3, 1, 7}, {300}, {100000}};

// readMany() calls until the input ends or fails or a call stops where the last one did.
std::vector<ManyCall> readManyAll(NumberReader& reader, const std::vector<std::int32_t>& counts,
                                  Band band) {
    constexpr std::int32_t kUntouched = 123454321;
    std::vector<ManyCall> calls;
    // One set of targets for every call: only those a call may have written are reset.
    std::vector<std::int32_t> targets(
        static_cast<std::size_t>(*std::max_element(counts.begin(), counts.end())), kUntouched);
    for (std::size_t call = 0;; ++call) {
        const std::int32_t count = counts[call % counts.size()];
        ReadOutcome outcome = ReadOutcome::noNumber;
        const std::int32_t stored =
            reader.readMany(targets.data(), count, band.lowest, band.highest, outcome);
        const auto kept = static_cast<std::ptrdiff_t>(std::clamp(stored + 1, 0, count));
        const std::vector<std::int32_t> values(targets.begin(), targets.begin() + kept);
        std::fill_n(targets.begin(), kept, kUntouched);
        const bool flagged = outcome == ReadOutcome::outOfRange;
        calls.push_back({values, stored, outcome, reader.consumed(),
                         flagged ? std::string(reader.text()) : std::string()});
        const bool stuck = outcome == ReadOutcome::noNumber && stored == 0 && calls.size() > 1 &&
                           calls[calls.size() - 2].consumed == reader.consumed();
        if (outcome == ReadOutcome::end || outcome == ReadOutcome::error || stuck || stored < 0 ||
            stored > count) {
            return calls;
        }
    }
}

// "" when both lists agree, else where they first part.
template <typename Entry>
std::string firstDifference(const std::vector<Entry>& copied, const std::vector<Entry>& lent) {
    const std::size_t common = std::min(copied.size(), lent.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(copied[i] == lent[i])) {
            return "entry " + std::to_string(i) + ": copied " + describe(copied[i]) + "; lent " +
                   describe(lent[i]);
        }
    }
    if (copied.size() != lent.size()) {
        const auto& longer = copied.size() > lent.size() ? copied : lent;
        return std::to_string(copied.size()) + " entries copied, " + std::to_string(lent.size()) +
               " lent; the next " + describe(longer[common]);
    }
    return "";
}

// The file from `offset` on through read(), lent by windows of `window` bytes and copied.
std::string compareReads(const ScratchFile& file, off_t offset, std::size_t window) {
    CopiedFile copied(file, offset);
    LentFile lent(file, offset, window);
    if (!lent.input.mapped()) {
        return "not mapped";
    }
    const std::string difference = firstDifference(readAll(copied.reader), readAll(lent.reader));
    return difference.empty() &&
                   lent.input.verify(lent.reader.consumed()).fault != MappedInput::Fault::none
               ? "a fault, though there was none"
               : difference;
}

// The same through readMany() with block parse `parse` (nullptr: none).
std::string compareMany(const ScratchFile& file, off_t offset, std::size_t window,
                        BlockParseFunction parse, const std::vector<std::int32_t>& counts,
                        Band band) {
    CopiedFile copied(file, offset);
    copied.reader.useBlockParse(parse);
    LentFile lent(file, offset, window);
    lent.reader.useBlockParse(parse);
    if (!lent.input.mapped()) {
        return "not mapped";
    }
    return firstDifference(readManyAll(copied.reader, counts, band),
                           readManyAll(lent.reader, counts, band));
}

// Every block parse this processor runs, and none.
std::vector<BlockReader> blockParses() {
    std::vector<BlockReader> parses;
    for (const BlockReader* variant : supportedBlockReaders()) {
        parses.push_back(*variant);
    }
    parses.push_back({BlockVariant::plain, "none", nullptr});
    return parses;
}

constexpr std::string_view kWhiteSpace[] = {" ", "\t", "\n", "\v", "\f", "\r"};

// Text of the kinds the cases are made of.
class TextWriter {
public:
    explicit TextWriter(std::uint32_t seed) : random_(seed) {}

    std::size_t pick(std::size_t count) { return random_() % count; }

    std::string white() { return std::string(kWhiteSpace[pick(std::size(kWhiteSpace))]); }

    std::string digits(std::size_t count) {
        std::string run;
        for (std::size_t i = 0; i < count; ++i) {
            run += static_cast<char>('0' + pick(10));
        }
        return run;
    }

    // Any 32-bit value, sometimes with a plus or leading zeros.
    std::string number() {
        std::string text = std::to_string(static_cast<std::int32_t>(random_() >> pick(32)));
        if (pick(8) == 0 && text[0] != '-') {
            text.insert(0, "+");
        }
        if (pick(8) == 0) {
            text.insert(text[0] == '-' || text[0] == '+' ? 1 : 0, pick(6), '0');
        }
        return text;
    }

    // Signs alone, doubled, apart from their digits, and signed numbers.
    std::string signs() {
        static const std::string_view kSigned[] = {"+5", "-5", "+-5", "-+5", "- 5", "+ 5", "--3",
                                                   "-",  "+",  "-0",  "+0",  "++",  "-\n7"};
        return std::string(kSigned[pick(std::size(kSigned))]);
    }

    // 15 to 40 digits: leading zeros before a small number, or out of range.
    std::string longRun() {
        const std::size_t length = 15 + pick(26);
        std::string sign = pick(3) == 0 ? "-" : pick(2) == 0 ? "+" : "";
        if (pick(2) == 0) {
            const std::string tail = std::to_string(pick(2147483648));
            return sign + std::string(length > tail.size() ? length - tail.size() : 0, '0') + tail;
        }
        return sign + digits(length);
    }

    std::string outOfRange() {
        static const std::string_view kEdges[] = {
            "2147483648",           "-2147483649",           "4294967296",
            "99999999999",          "9223372036854775808",   "-9223372036854775809",
            "18446744073709551616", "100000000000000000000", "+2147483648",
            "2147483647",           "-2147483648",           "-0002147483649"};
        return std::string(kEdges[pick(std::size(kEdges))]);
    }

    // Ordinary numbers and white space, exactly `length` bytes, the last white space.
    std::string filler(std::size_t length) {
        std::string text;
        while (text.size() < length) {
            text += number();
            text += white();
        }
        text.resize(length);
        if (!text.empty()) {
            text.back() = ' ';
        }
        return text;
    }

    // Pieces from `make`, each followed by white space, to at least `length` bytes.
    template <typename Make>
    std::string stream(std::size_t length, Make make) {
        std::string text;
        while (text.size() < length) {
            text += make();
            text += white();
        }
        return text;
    }

private:
    std::mt19937 random_;
};

// What the differential cases hold; each a few pages long, so that windows of one to three
// pages end inside its numbers, signs and white-space runs.
struct FileCase {
    const char* name;
    std::string (*make)(TextWriter&);
};

const FileCase kFileCases[] = {
    {"numbers", [](TextWriter& w) { return w.stream(6 * kPage, [&] { return w.number(); }); }},
    {"signs",
     [](TextWriter& w) {
         return w.stream(6 * kPage, [&] { return w.pick(2) == 0 ? w.signs() : w.number(); });
     }},
    {"long digit runs",
     [](TextWriter& w) {
         return w.stream(6 * kPage, [&] { return w.pick(3) == 0 ? w.number() : w.longRun(); });
     }},
    {"out of range",
     [](TextWriter& w) {
         return w.stream(6 * kPage, [&] { return w.pick(2) == 0 ? w.number() : w.outOfRange(); });
     }},
    {"every white-space byte, in runs",
     [](TextWriter& w) {
         return w.stream(6 * kPage, [&] {
             std::string run;
             const std::size_t length = w.pick(4) == 0 ? w.pick(300) : w.pick(3);
             for (std::size_t i = 0; i < length; ++i) {
                 run += w.white();
             }
             return run + w.number();
         });
     }},
    {"white space longer than a window",
     [](TextWriter& w) {
         std::string text = "1";
         for (std::size_t i = 0; i < 4 * kPage; ++i) {
             text += w.white();
         }
         return text + "-2 3";
     }},
    {"one number across windows",
     [](TextWriter&) {
         return "5 " + std::string(5 * kPage, '0') + "42 -" + std::string(kPage, '0') + "7 8";
     }},
    {"out of range across windows",
     [](TextWriter& w) { return "5 -" + w.digits(5 * kPage) + " 6\n"; }},
    {"a whole number of pages, a digit last",
     [](TextWriter& w) { return w.filler(4 * kPage - 10) + "1234567890"; }},
    {"a whole number of pages, out of range last",
     [](TextWriter& w) { return w.filler(4 * kPage - 21) + "-99999999999999999999"; }},
    {"a whole number of pages, white space last",
     [](TextWriter& w) { return w.filler(5 * kPage - 3) + "77\n"; }},
    {"a whole number of pages, a sign last",
     [](TextWriter& w) { return w.filler(3 * kPage - 1) + "-"; }},
    {"no white space after the last number",
     [](TextWriter& w) { return w.filler(5 * kPage + 100) + "-2147483648"; }},
    {"a stray byte after the last number",
     [](TextWriter& w) { return w.filler(5 * kPage + 61) + "17x 5"; }},
};

// Starting offsets: the first bytes, around the 16 a block parse reads before where it
// starts, and around the second page.
const off_t kOffsets[] = {0,
                          1,
                          15,
                          16,
                          17,
                          static_cast<off_t>(kPage) - 1,
                          static_cast<off_t>(kPage),
                          static_cast<off_t>(kPage) + 100};

TEST(MappedInputTest, LentReadsAreTheCopiedReadsInEveryCase) {
    const std::vector<BlockReader> parses = blockParses();
    std::uint32_t seed = 1;
    for (const FileCase& c : kFileCases) {
        TextWriter writer(seed++);
        const std::string content = c.make(writer);
        const ScratchFile file(content);
        std::size_t turn = 0;
        for (const off_t offset : kOffsets) {
            for (const std::size_t window : kWindows) {
                const std::string where = std::string(c.name) + ", from " + std::to_string(offset) +
                                          ", window " + std::to_string(window);
                ASSERT_EQ(compareReads(file, offset, window), "") << where;
                for (const BlockReader& parse : parses) {
                    ++turn;
                    const Band band = kBands[turn % std::size(kBands)];
                    const std::vector<std::int32_t>& counts = kCounts[turn % std::size(kCounts)];
                    ASSERT_EQ(compareMany(file, offset, window, parse.parse, counts, band), "")
                        << where << ", " << parse.name << ", band " << band.lowest << " to "
                        << band.highest;
                }
            }
        }
    }
}

// Numbers, signs, long digit runs and stray bytes at every offset from 70 bytes before to 70
// after a page end, so on both sides of the window ends and of the 16 bytes before and 64
// after them that a block parse reads. A stray byte stops every later read: one a file, at
// the last page end that has a piece.
TEST(MappedInputTest, LentReadsAreTheCopiedReadsAroundWindowEnds) {
    TextWriter writer(70);
    std::vector<std::string> pieces = {"7",           "-7",          "+7",          "-",
                                       "+",           "--5",         "+-5",         "- 5",
                                       "5-3",         "0",           "-0",          "2147483647",
                                       "2147483648",  "-2147483648", "-2147483649", "1000000001",
                                       "99999999999", "\t\n\v\f\r ", "-\n5"};
    for (std::size_t length = 15; length <= 40; length += 5) {
        pieces.push_back(std::string(length - 1, '0') + "3");
        pieces.push_back(std::string(length - 1, '0').insert(0, 1, '-') + "4");
        pieces.push_back(writer.digits(length));
    }
    const std::string strays[] = {
        "x", std::string(1, '\0'), "\xA0", "\x80\xFF", "0x1F", ".5", "12#", "-x"};
    const std::vector<BlockReader> parses = blockParses();
    constexpr std::size_t kEdges = 4;  // pieces at the ends of pages 1 to 4 of 5
    std::size_t turn = 0;
    for (int shift = -70; shift <= 70; ++shift) {
        const auto place = [&](std::string& text, std::size_t edge, const std::string& piece) {
            const auto at =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edge * kPage) + shift);
            text.replace(at, piece.size(), piece);
            text[at - 1] = ' ';  // each piece a token of its own
            text[at + piece.size()] = '\n';
        };
        std::vector<std::string> contents;
        for (std::size_t first = 0; first < pieces.size(); first += kEdges) {
            std::string text = writer.filler(5 * kPage);
            for (std::size_t edge = 1; edge <= kEdges && first + edge - 1 < pieces.size(); ++edge) {
                place(text, edge, pieces[first + edge - 1]);
            }
            contents.push_back(text);
        }
        for (std::size_t i = 0; i < std::size(strays); ++i) {
            std::string text = writer.filler(5 * kPage);
            const std::size_t edge = 1 + (i + static_cast<std::size_t>(shift + 70)) % kEdges;
            for (std::size_t before = 1; before < edge; ++before) {
                place(text, before, pieces[writer.pick(pieces.size())]);
            }
            place(text, edge, strays[i]);
            contents.push_back(text);
        }
        for (const std::string& content : contents) {
            const ScratchFile file(content);
            ++turn;
            const std::size_t window = kWindows[turn % std::size(kWindows)];
            const BlockReader& parse = parses[turn % parses.size()];
            const Band band = kBands[turn % std::size(kBands)];
            const std::vector<std::int32_t>& counts = kCounts[(turn / 3) % std::size(kCounts)];
            const std::string where = "shift " + std::to_string(shift) + ", window " +
                                      std::to_string(window) + ", " + parse.name;
            ASSERT_EQ(compareReads(file, 0, window), "") << where;
            ASSERT_EQ(compareMany(file, 0, window, parse.parse, counts, band), "") << where;
        }
    }
}

// Files smaller than a page, down to empty: all of it in one window, the rest of its page
// the slack after it.
TEST(MappedInputTest, LentReadsAreTheCopiedReadsOfTinyFiles) {
    const std::string contents[] = {"",
                                    " ",
                                    "5",
                                    "-",
                                    "x",
                                    "-2147483648",
                                    "2147483648",
                                    " \t\n\v\f\r",
                                    "1 2 3",
                                    "12345678901234567890",
                                    std::string(kPage - 1, '7'),
                                    std::string(kPage, '0') + "9",
                                    std::string(kPage, ' ')};
    const std::vector<BlockReader> parses = blockParses();
    for (const std::string& content : contents) {
        const ScratchFile file(content);
        for (const std::size_t window : kWindows) {
            const std::string where = std::string("\"").append(visibleBytes(content, 40)) +
                                      "\" of " + std::to_string(content.size()) + ", window " +
                                      std::to_string(window);
            ASSERT_EQ(compareReads(file, 0, window), "") << where;
            for (const BlockReader& parse : parses) {
                ASSERT_EQ(compareMany(file, 0, window, parse.parse, {100}, kBands[0]), "")
                    << where << ", " << parse.name;
            }
        }
    }
}

// The mapping of this process that holds `address`: its first byte and one past its last,
// from /proc/self/maps; {0, 0} when there is none.
std::pair<std::uintptr_t, std::uintptr_t> mappingHolding(const void* address) {
    const auto wanted = std::bit_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::uintptr_t first = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        fields >> std::hex >> first >> dash >> end;
        if (wanted >= first && wanted < end) {
            return {first, end};
        }
    }
    return {0, 0};
}

// MappedInput::lend itself, called as the reader calls it: the pieces follow one another
// over the whole file from the starting offset; the slack it gives lies inside the mapping
// that holds the piece, and holds the file's bytes before the piece and the file's bytes or
// zeros past its end after it; and a block parse can start at every window's first byte
// (16 bytes before it), but at the file's first bytes.
TEST(MappedInputTest, LendsTheFileInPiecesWithTheSlackItMapped) {
    TextWriter writer(6);
    const std::size_t sizes[] = {0, 1, 17, kPage - 1, kPage, kPage + 1, 3 * kPage, 7 * kPage + 5};
    std::vector<char> buffer(4096);
    for (const std::size_t size : sizes) {
        const std::string content = writer.filler(size);
        const ScratchFile file(content);
        for (const std::size_t window : kWindows) {
            for (const off_t offset : kOffsets) {
                if (static_cast<std::size_t>(offset) > size) {
                    continue;
                }
                const std::string where = "size " + std::to_string(size) + ", window " +
                                          std::to_string(window) + ", from " +
                                          std::to_string(offset);
                Descriptor descriptor(file.openAt(offset));
                MappedInput input(descriptor.get(), window, 0);
                ASSERT_TRUE(input.mapped()) << where;
                auto at = static_cast<std::size_t>(offset);
                for (;;) {
                    const NumberReader::LentBytes lent =
                        MappedInput::lend(&input, buffer.data(), buffer.size());
                    ASSERT_GE(lent.size, 0) << where;
                    if (lent.size == 0) {
                        break;
                    }
                    const auto length = static_cast<std::size_t>(lent.size);
                    const std::string piece = where + ", piece at " + std::to_string(at);
                    ASSERT_LE(length, size - at) << piece;
                    ASSERT_LE(length, std::max(window, 2 * kPage)) << piece;
                    ASSERT_GE(lent.before, std::min<std::size_t>(16, at)) << piece;
                    const auto [first, end] = mappingHolding(lent.data);
                    ASSERT_LE(first, std::bit_cast<std::uintptr_t>(lent.data - lent.before))
                        << piece;
                    ASSERT_GE(end, std::bit_cast<std::uintptr_t>(lent.data + length + lent.after))
                        << piece;
                    ASSERT_EQ(std::string_view(lent.data, length), content.substr(at, length))
                        << piece;
                    ASSERT_EQ(std::string_view(lent.data - lent.before, lent.before),
                              content.substr(at - lent.before, lent.before))
                        << piece;
                    std::string after = content.substr(at + length, lent.after);
                    after.resize(lent.after, '\0');
                    ASSERT_EQ(std::string_view(lent.data + length, lent.after), after) << piece;
                    at += length;
                }
                EXPECT_EQ(at, size) << where;
            }
        }
    }
}

// NumberReader's lending alone: pieces of every size, slack of every size from none, its
// bytes the string's own or junk, against the same string copied into the buffer.
TEST(MappedInputTest, ReadsLentPiecesAsCopiedOnes) {
    TextWriter writer(2);
    std::vector<std::string> streams;
    for (const FileCase& c : kFileCases) {
        std::string text = c.make(writer);
        text.resize(std::min<std::size_t>(text.size(), 3000));
        streams.push_back(text);
    }
    const std::vector<std::vector<std::size_t>> pieceSizes = {
        {1}, {7}, {16}, {64}, {65}, {100, 3, 129}, {1000}, {1, 200, 17, 80, 5000}};
    const std::size_t slacks[] = {0, 1, 15, 16, 17, 63, 64, 65, 200};
    const int junks[] = {-1, '5', '-', ' ', 'x', '\0'};
    const std::vector<BlockReader> parses = blockParses();
    std::size_t turn = 0;
    for (const std::string& stream : streams) {
        StringSource whole{stream};
        std::vector<char> copyBuffer(65536);
        NumberReader copied(copyBuffer.data(), copyBuffer.size(), &StringSource::deliver, &whole);
        const std::vector<Read> expected = readAll(copied);
        for (const std::size_t before : slacks) {
            for (const std::size_t after : slacks) {
                ++turn;
                StringLender lender;
                lender.text = stream;
                lender.pieces = pieceSizes[turn % pieceSizes.size()];
                lender.before = before;
                lender.after = after;
                lender.junk = junks[turn % std::size(junks)];
                lender.copyEvery = turn % 3 == 0 ? 3 : 0;
                std::vector<char> buffer(1 + turn % 300);
                NumberReader reader(buffer.data(), buffer.size(), &StringSource::deliver, &whole);
                reader.lendFrom(&StringLender::lend, &lender);
                const std::string where = std::string("\"").append(visibleBytes(stream, 40)) +
                                          "\", before " + std::to_string(before) + ", after " +
                                          std::to_string(after) + ", junk " +
                                          std::to_string(lender.junk);
                ASSERT_EQ(firstDifference(expected, readAll(reader)), "") << where;

                const BlockReader& parse = parses[turn % parses.size()];
                const Band band = kBands[turn % std::size(kBands)];
                const std::vector<std::int32_t>& counts = kCounts[(turn / 2) % std::size(kCounts)];
                StringSource again{stream};
                NumberReader copiedMany(copyBuffer.data(), copyBuffer.size(),
                                        &StringSource::deliver, &again);
                copiedMany.useBlockParse(parse.parse);
                StringLender manyLender = lender;
                manyLender.at = 0;
                manyLender.calls = 0;
                NumberReader lentMany(buffer.data(), buffer.size(), &StringSource::deliver, &again);
                lentMany.lendFrom(&StringLender::lend, &manyLender);
                lentMany.useBlockParse(parse.parse);
                ASSERT_EQ(firstDifference(readManyAll(copiedMany, counts, band),
                                          readManyAll(lentMany, counts, band)),
                          "")
                    << where << ", " << parse.name;
            }
        }
    }
}

// A pipe, a file smaller than the least size to map, and a file that holds less than it
// past the starting offset are not mapped; lend reads them by read(2), as the buffer does.
TEST(MappedInputTest, ReadsWhatItDoesNotMapThroughLend) {
    TextWriter writer(3);
    const std::string content = writer.stream(3 * kPage, [&] { return writer.number(); }) + "5";
    const std::size_t least = content.size();
    struct Case {
        const char* name;
        std::size_t least;
        off_t offset;
        bool mapped;
    };
    const Case cases[] = {{"at least", least, 0, true},
                          {"one byte short", least + 1, 0, false},
                          {"from an offset, at least", least - 100, 100, true},
                          {"from an offset, one byte short", least - 99, 100, false}};
    const ScratchFile file(content);
    for (const Case& c : cases) {
        for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{100}, kPage}) {
            CopiedFile copied(file, c.offset);
            LentFile lent(file, c.offset, kPage, c.least, bufferSize);
            EXPECT_EQ(lent.input.mapped(), c.mapped) << c.name;
            ASSERT_EQ(firstDifference(readAll(copied.reader), readAll(lent.reader)), "")
                << c.name << ", buffer " << bufferSize;
        }
    }
    // Less than a pipe holds, so that it can be written before it is read.
    const std::string piped = content.substr(0, 30000);
    for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{100}, kPage}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        Descriptor readEnd(ends[0]);
        ASSERT_EQ(write(ends[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
        close(ends[1]);
        MappedInput input(readEnd.get(), kPage, 0);
        EXPECT_FALSE(input.mapped());
        std::vector<char> buffer(bufferSize);
        NumberReader reader(buffer.data(), buffer.size(), &readFileDescriptor, &readEnd.get());
        reader.lendFrom(&MappedInput::lend, &input);
        StringSource source{piped};
        std::vector<char> copyBuffer(65536);
        NumberReader copied(copyBuffer.data(), copyBuffer.size(), &StringSource::deliver, &source);
        ASSERT_EQ(firstDifference(readAll(copied), readAll(reader)), "")
            << "pipe, buffer " << bufferSize;
    }
}

// What a file gains after the MappedInput was made is read by pread(2) after the mapped
// part: all at once before the first read, or in steps while the mapped part is read; the
// part it had may end inside a number, which then goes on in what was added.
TEST(MappedInputTest, ReadsWhatTheFileGainsWhileItIsRead) {
    TextWriter writer(4);
    const std::string head = writer.stream(3 * kPage, [&] { return writer.number(); });
    struct Case {
        const char* name;
        std::string initial;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {"numbers after white space", head + "12\n", {"34 -5\t" + writer.filler(2 * kPage)}},
        {"a number going on", head + "-12", {"34 -5\t" + writer.filler(kPage) + "9"}},
        {"a long run going on", head + "000000000000", {"00000000000000000000077 8"}},
        {"a sign going on", head + "-", {"5 6 7"}},
        {"in steps", head, {"1 2 3 ", writer.filler(kPage), "-4", "4 " + writer.filler(300)}},
    };
    const std::vector<BlockReader> parses = blockParses();
    std::size_t turn = 0;
    for (const Case& c : cases) {
        std::string whole = c.initial;
        for (const std::string& added : c.added) {
            whole += added;
        }
        const ScratchFile expectedFile(whole);
        for (const std::size_t window : kWindows) {
            for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{64}, kPage}) {
                ++turn;
                const ScratchFile file(c.initial);
                LentFile lent(file, 0, window, 0, bufferSize);
                ASSERT_TRUE(lent.input.mapped());
                // Each part is added before the reader gets past the initial part's first
                // third: the reads stop at the end they find.
                std::vector<Read> reads;
                for (const std::string& added : c.added) {
                    file.append(added);
                    std::int32_t value = 0;
                    const ReadOutcome outcome = lent.reader.read(value);
                    reads.push_back(
                        {outcome, value, lent.reader.consumed(),
                         outcome == ReadOutcome::outOfRange ? std::string(lent.reader.text())
                                                            : std::string(),
                         outcome == ReadOutcome::outOfRange ? lent.reader.textLength() : 0});
                }
                const std::vector<Read> rest = readAll(lent.reader);
                reads.insert(reads.end(), rest.begin(), rest.end());
                CopiedFile copied(expectedFile);
                const std::string where = std::string(c.name) + ", window " +
                                          std::to_string(window) + ", buffer " +
                                          std::to_string(bufferSize);
                ASSERT_EQ(firstDifference(readAll(copied.reader), reads), "") << where;
                EXPECT_EQ(lent.input.verify(lent.reader.consumed()).fault, MappedInput::Fault::none)
                    << where;

                // And through readMany, all added before the first call.
                const ScratchFile grown(c.initial);
                LentFile many(grown, 0, window, 0, bufferSize);
                grown.append(whole.substr(c.initial.size()));
                const BlockReader& parse = parses[turn % parses.size()];
                many.reader.useBlockParse(parse.parse);
                CopiedFile copiedMany(expectedFile);
                copiedMany.reader.useBlockParse(parse.parse);
                const std::vector<std::int32_t>& counts = kCounts[turn % std::size(kCounts)];
                ASSERT_EQ(firstDifference(readManyAll(copiedMany.reader, counts, kBands[0]),
                                          readManyAll(many.reader, counts, kBands[0])),
                          "")
                    << where << ", " << parse.name;
            }
        }
    }
}

// A file cut short while it is read, in the window being read or past it: no crash, verify()
// says so, the reads before the cut are right, and after it the reader finds the file's bytes up
// to its new end and then zeros, whatever it reads them with; past the window, the next window
// cannot be populated and is read by pread(2), which finds the end instead.
TEST(MappedInputTest, SaysSoWhenTheFileShrinksUnderTheMapping) {
    TextWriter writer(5);
    const std::string content = writer.stream(16 * kPage, [&] { return writer.number(); });
    struct Case {
        const char* name;
        std::size_t cutTo;  // the size it is cut to
    };
    // Cut within a page, the rest of the page reads as zeros and no bus error need come.
    const Case cases[] = {{"to a whole number of pages", 5 * kPage},
                          {"to the end of the page the reader is on", kPage},
                          {"to nothing", 0},
                          {"to the middle of a page", 5 * kPage + 100},
                          {"to the middle of a page past the window", 12 * kPage + 100}};
    const std::vector<BlockReader> parses = blockParses();
    for (const Case& c : cases) {
        for (const BlockReader& parse : parses) {
            const std::string where = std::string(c.name) + ", " + parse.name;
            const ScratchFile file(content);
            LentFile lent(file, 0, 8 * kPage);
            ASSERT_TRUE(lent.input.mapped());
            lent.reader.useBlockParse(parse.parse);
            // The first numbers, all from the first page.
            constexpr std::int32_t kFirst = 20;
            std::vector<std::int32_t> first(kFirst);
            std::vector<std::int32_t> expected(kFirst);
            ReadOutcome outcome = ReadOutcome::noNumber;
            ASSERT_EQ(lent.reader.readMany(first.data(), kFirst, kBands[0].lowest,
                                           kBands[0].highest, outcome),
                      kFirst);
            CopiedFile whole(file);
            ASSERT_EQ(whole.reader.readMany(expected.data(), kFirst, kBands[0].lowest,
                                            kBands[0].highest, outcome),
                      kFirst);
            EXPECT_EQ(first, expected) << where;
            EXPECT_EQ(lent.input.verify(lent.reader.consumed()).fault, MappedInput::Fault::none)
                << where;
            file.truncate(static_cast<off_t>(c.cutTo));
            if (c.cutTo < lent.reader.consumed()) {
                // What was read is gone with the page: a zero stands where the reader is.
                std::int32_t value = 0;
                EXPECT_EQ(lent.reader.read(value), ReadOutcome::noNumber) << where;
                EXPECT_EQ(lent.reader.read(value), ReadOutcome::noNumber) << where;
            } else {
                // The rest as the file's bytes to the cut and a zero after them read.
                std::string cut = content.substr(0, c.cutTo);
                if (c.cutTo < 8 * kPage) {
                    cut += '\0';
                }
                StringSource source{cut};
                std::vector<char> copyBuffer(65536);
                NumberReader copied(copyBuffer.data(), copyBuffer.size(), &StringSource::deliver,
                                    &source);
                copied.useBlockParse(parse.parse);
                ASSERT_EQ(copied.readMany(expected.data(), kFirst, kBands[0].lowest,
                                          kBands[0].highest, outcome),
                          kFirst);
                ASSERT_EQ(firstDifference(readManyAll(copied, {7, 300}, kBands[0]),
                                          readManyAll(lent.reader, {7, 300}, kBands[0])),
                          "")
                    << where;
            }
            EXPECT_EQ(lent.input.verify(lent.reader.consumed()).fault, MappedInput::Fault::shrank)
                << where;
        }
    }
}

// The resident size, in KiB, of the mapping of this process that holds `address`, from
// /proc/self/smaps; -1 when there is none.
long residentKiB(const void* address) {
    const auto wanted = std::bit_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::uintptr_t first = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        if (fields >> std::hex >> first >> dash >> end && dash == '-') {
            inside = wanted >= first && wanted < end;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

// What a reader lets go is dropped from the process but not from the file: the window's
// pages before it stop counting as resident, read again they hold the file's bytes, and a
// reader that releases as it goes reads as one that does not.
TEST(MappedInputTest, DropsWhatWasReadAndReadsOnAfterIt) {
    TextWriter writer(11);
    const std::string content = writer.stream(64 * kPage, [&] { return writer.number(); });
    const ScratchFile file(content);
    {
        Descriptor descriptor(file.openAt(0));
        MappedInput input(descriptor.get(), 128 * kPage, 0);
        std::vector<char> buffer(4096);
        const NumberReader::LentBytes lent =
            MappedInput::lend(&input, buffer.data(), buffer.size());
        ASSERT_EQ(static_cast<std::size_t>(lent.size), content.size());
        const long whole = residentKiB(lent.data);
        ASSERT_GE(whole, static_cast<long>(64 * kPage / 1024));
        MappedInput::release(&input, lent.data + 40 * kPage + 100);
        EXPECT_LE(residentKiB(lent.data), whole - static_cast<long>(40 * kPage / 1024));
        EXPECT_EQ(std::string_view(lent.data, static_cast<std::size_t>(lent.size)), content);
    }
    for (const BlockReader& parse : blockParses()) {
        LentFile lent(file, 0, 128 * kPage);
        CopiedFile copied(file);
        lent.reader.useBlockParse(parse.parse);
        copied.reader.useBlockParse(parse.parse);
        std::vector<Read> reads;
        std::vector<std::int32_t> values(1000);
        for (int round = 0; round < 40; ++round) {
            ReadOutcome outcome = ReadOutcome::noNumber;
            const std::int32_t got = lent.reader.readMany(values.data(), 1000, kBands[0].lowest,
                                                          kBands[0].highest, outcome);
            std::vector<std::int32_t> expected(1000);
            ASSERT_EQ(copied.reader.readMany(expected.data(), 1000, kBands[0].lowest,
                                             kBands[0].highest, outcome),
                      got)
                << parse.name;
            ASSERT_EQ(values, expected) << parse.name << ", round " << round;
            ASSERT_EQ(lent.reader.consumed(), copied.reader.consumed()) << parse.name;
            lent.reader.releaseRead();
        }
        ASSERT_EQ(firstDifference(readAll(copied.reader), readAll(lent.reader)), "") << parse.name;
    }
}

// A file cut to a whole page under the reader and then written back to its full length
// before the run ends: the reader read zeros where the lost page was, and the file's size
// alone no longer shows it.
TEST(MappedInputTest, SaysSoWhenTheFileShrinksAndGrowsBackUnderTheReader) {
    TextWriter writer(9);
    const std::string content = writer.stream(16 * kPage, [&] { return writer.number(); });
    const ScratchFile file(content);
    LentFile lent(file, 0, 8 * kPage);
    ASSERT_TRUE(lent.input.mapped());
    std::int32_t value = 0;
    ASSERT_EQ(lent.reader.read(value), ReadOutcome::number);
    file.truncate(static_cast<off_t>(2 * kPage));
    // On to the cut, where the first lost page reads as zeros.
    while (lent.reader.read(value) == ReadOutcome::number) {
    }
    EXPECT_EQ(lent.reader.consumed(), std::uint64_t{2 * kPage});
    file.append(std::string_view(content).substr(2 * kPage));
    EXPECT_EQ(lent.input.verify(lent.reader.consumed()).fault, MappedInput::Fault::shrank);
}

// Every way the kernel reads the test file system's file: through the page cache, and straight
// from it for read(2) and pread(2) (a mapping takes the page cache either way).
constexpr FaultyFs::Caching kCachings[] = {FaultyFs::Caching::pageCache,
                                           FaultyFs::Caching::directIo};

const char* cachingName(FaultyFs::Caching caching) {
    return caching == FaultyFs::Caching::pageCache ? "page cache" : "direct I/O";
}

int openForReading(const std::filesystem::path& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// A file whose reads fail with EIO at a byte: the lent reads are those of the bytes before it
// (before its page, through the page cache) and then a failed read, as read(2) has them; the
// window holding it cannot be populated and is read by pread(2), one byte at a time here, so
// that the failure is met where it lies. A window lent with the failing page in it, read as
// zeros, would stop the reads with "no number" instead.
TEST(MappedInputTest, LentReadsFailWhereTheFileFailsToBeRead) {
    TextWriter writer(12);
    const std::string content = writer.stream(24 * kPage, [&] { return writer.number(); });
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
    };
    const Case cases[] = {{"the first byte", 0, 1},
                          {"a byte in the third page", 2 * kPage + 1234, 2 * kPage + 1235},
                          {"a page in a later window", 12 * kPage, 13 * kPage},
                          {"the last byte", content.size() - 1, content.size()}};
    for (const FaultyFs::Caching caching : kCachings) {
        for (const Case& c : cases) {
            FaultyFs fs("e.in", content, caching);
            if (!fs.ready()) {
                GTEST_SKIP() << fs.problem();
            }
            fs.failReads(c.from, c.to);
            const std::size_t stop =
                caching == FaultyFs::Caching::pageCache ? c.from / kPage * kPage : c.from;
            StringSource source{content};
            source.failAt = stop;
            std::vector<char> copyBuffer(65536);
            NumberReader copied(copyBuffer.data(), copyBuffer.size(), &StringSource::deliver,
                                &source);
            const std::vector<Read> expected = readAll(copied);
            for (const std::size_t window : kWindows) {
                const std::string where = std::string(c.name) + ", " + cachingName(caching) +
                                          ", window " + std::to_string(window);
                LentFile lent(openForReading(fs.path()), window, 0, 1);
                ASSERT_TRUE(lent.input.mapped()) << where;
                ASSERT_EQ(firstDifference(expected, readAll(lent.reader)), "") << where;
                EXPECT_EQ(lent.reader.error(), EIO) << where;
            }
        }
    }
}

// A page of the file lost from the mapping after it was populated, and read again: it fails
// with EIO, or it is past an end the file was cut to (and then grown back to). The reader
// reads zeros from there and stops on them, and verify() tells which fault it was, and
// whether the number before the stop ran up to it.
TEST(MappedInputTest, SaysWhyAPageWasLostAfterItWasMapped) {
    TextWriter writer(13);
    const std::string content = writer.stream(16 * kPage, [&] { return writer.number(); });
    const std::size_t lostPage = 5 * kPage;
    struct Case {
        const char* name;
        void (*lose)(FaultyFs& fs);
        bool growBack;  // after the reader stopped, before verify() looks
        MappedInput::Fault fault;
    };
    const Case cases[] = {
        {"a page that fails",
         [](FaultyFs& fs) {
             fs.failReads(5 * kPage + 100, 5 * kPage + 101);
             fs.dropCachedPages();
         },
         false, MappedInput::Fault::unreadable},
        {"cut to a page end", [](FaultyFs& fs) { fs.setSize(5 * kPage); }, false,
         MappedInput::Fault::shrank},
        {"cut to a page end, then grown back", [](FaultyFs& fs) { fs.setSize(5 * kPage); }, true,
         MappedInput::Fault::shrank},
    };
    for (const FaultyFs::Caching caching : kCachings) {
        for (const Case& c : cases) {
            const std::string where = std::string(c.name) + ", " + cachingName(caching);
            FaultyFs fs("e.in", content, caching);
            if (!fs.ready()) {
                GTEST_SKIP() << fs.problem();
            }
            LentFile lent(openForReading(fs.path()), 32 * kPage, 0, 4096);
            ASSERT_TRUE(lent.input.mapped());
            // The first numbers, all from the first page, before the page is lost.
            constexpr std::int32_t kFirst = 20;
            std::vector<std::int32_t> first(kFirst);
            ReadOutcome outcome = ReadOutcome::noNumber;
            ASSERT_EQ(lent.reader.readMany(first.data(), kFirst, kBands[0].lowest,
                                           kBands[0].highest, outcome),
                      kFirst);
            c.lose(fs);
            std::string cut = content.substr(0, lostPage);
            cut += '\0';
            StringSource source{cut};
            std::vector<char> copyBuffer(65536);
            NumberReader copied(copyBuffer.data(), copyBuffer.size(), &StringSource::deliver,
                                &source);
            ASSERT_EQ(
                copied.readMany(first.data(), kFirst, kBands[0].lowest, kBands[0].highest, outcome),
                kFirst);
            ASSERT_EQ(firstDifference(readAll(copied), readAll(lent.reader)), "") << where;
            if (c.growBack) {
                fs.setSize(content.size());
            }
            const MappedInput::Verdict verdict = lent.input.verify(lent.reader.consumed());
            EXPECT_EQ(verdict.fault, c.fault) << where;
            EXPECT_EQ(verdict.error, c.fault == MappedInput::Fault::unreadable ? EIO : 0) << where;
            const char before = content[lostPage - 1];
            EXPECT_EQ(verdict.cutNumber, before >= '0' && before <= '9') << where;
        }
    }
}

// A file cut inside a number under the reader, which takes the digits before the cut and
// stops on the zeros after them, and grown back with its own bytes before verify() looks:
// the file's size and its bytes there are as before, but the reader did not read them.
TEST(MappedInputTest, SaysSoWhenTheFileChangesUnderTheReader) {
    TextWriter writer(14);
    const std::string content = writer.stream(16 * kPage, [&] { return writer.number(); });
    // A cut two bytes into a number of three digits or more, inside a page.
    const auto digit = [&](std::size_t at) { return content[at] >= '0' && content[at] <= '9'; };
    std::size_t cut = 5 * kPage + 100;
    while (!(content[cut - 3] == ' ' && digit(cut - 2) && digit(cut - 1) && digit(cut))) {
        ++cut;
    }
    const ScratchFile file(content);
    LentFile lent(file, 0, 32 * kPage);
    ASSERT_TRUE(lent.input.mapped());
    std::int32_t value = 0;
    ASSERT_EQ(lent.reader.read(value), ReadOutcome::number);
    file.truncate(static_cast<off_t>(cut));
    std::vector<Read> reads = readAll(lent.reader);
    ASSERT_GE(reads.size(), 2U);
    EXPECT_EQ(reads.back().outcome, ReadOutcome::noNumber);
    EXPECT_EQ(reads.back().consumed, cut);
    // The number cut short was taken, ended by the first zero.
    EXPECT_EQ(reads[reads.size() - 2].value, std::stoi(content.substr(cut - 2, 2)));
    EXPECT_EQ(lent.input.verify(lent.reader.consumed()).fault, MappedInput::Fault::shrank);
    file.append(std::string_view(content).substr(cut));
    const MappedInput::Verdict verdict = lent.input.verify(lent.reader.consumed());
    EXPECT_EQ(verdict.fault, MappedInput::Fault::changed);
    EXPECT_TRUE(verdict.cutNumber);
}

}  // namespace
}  // namespace stable_stretch::testing
