// The block number reader of every variant this processor runs, through readMany, against
// the C library's scanf("%d"): numbers, signs and stray bytes placed at every offset around
// the 64-byte blocks and the ends of fills, long digit runs, every white-space character.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "reader/block_parse_dispatch.hpp"
#include "reader/number_reader.hpp"
#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {
namespace {

// The block parses to try: every variant the processor runs, and none (one read at a time).
std::vector<const BlockReader*> variants() {
    const auto supported = supportedBlockReaders();
    return {supported.begin(), supported.end()};
}

// Counts readMany is asked for: one at a time, a few, more than one pass lists, more than
// any stream holds.
const std::vector<std::int32_t> kCounts[] = {{1}, {3, 1, 7}, {300}, {100000}};

// Buffer sizes: too small for any block parse, just over the padding it needs, a few
// blocks, the program's own.
constexpr std::size_t kBufferSizes[] = {1,   17,  64,  65,  66,  70,   127,  128,
                                        129, 130, 191, 200, 257, 1000, 65536};

constexpr std::string_view kWhiteSpace[] = {" ", "\t", "\n", "\v", "\f", "\r"};

std::string digitRun(std::mt19937& random, std::size_t length) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i) {
        run += static_cast<char>('0' + random() % 10);
    }
    return run;
}

// What may stand at a block's or a fill's edge.
std::vector<std::string> edgePieces(std::mt19937& random) {
    std::vector<std::string> pieces = {
        "7",          "-7",          "+7",          "-",
        "+",          "--5",         "+-5",         "-+5",
        "- 5",        "5-3",         "12+4",        "x",
        "5x",         "-x",          "0",           "-0",
        "2147483647", "2147483648",  "-2147483648", "-2147483649",
        "1000000000", "-1000000001", "99999999999", std::string("9\0009", 3),
        "\xA0",       "\x80",        "\xFF",        "0x1F",
        ".5"};
    for (std::size_t length = 15; length <= 40; ++length) {
        std::string zeros(length - 1, '0');
        pieces.push_back(zeros + "3");
        zeros[0] = '-';
        pieces.push_back(zeros + "4");
        pieces.push_back(digitRun(random, length));
        // Out of range, though the last 15 digits spell a small number.
        std::string leading(length, '0');
        leading.front() = '1';
        leading.back() = '6';
        pieces.push_back(leading);
        std::string negative = "-";
        pieces.push_back(negative.append(leading));
    }
    for (const std::string_view white : kWhiteSpace) {
        std::string pair = "1";
        pair.append(white).append("-2").append(white);
        pieces.push_back(pair);
    }
    return pieces;
}

// `length` bytes of ordinary numbers and white space, with every white-space character.
std::string filler(std::mt19937& random, std::size_t length, bool numbers) {
    std::string text;
    while (text.size() < length) {
        const std::size_t left = length - text.size();
        if (numbers && left >= 2 && random() % 2 == 0) {
            std::string number = std::to_string(static_cast<std::int32_t>(random()) % 100000);
            if (number.size() + 1 > left) {
                number = number.substr(0, left - 1);
                if (number == "-") {
                    number = "4";
                }
            }
            text += number;
        }
        text += kWhiteSpace[random() % std::size(kWhiteSpace)];
    }
    return text.substr(0, length);
}

// Each edge piece at offsets 0 to 140 from where the reading starts (so on both sides of
// the first and second block edges), with short buffers putting the ends of fills there too,
// copied into the buffer or lent in place.
TEST(BlockReaderTest, ReadsPiecesAtEveryBlockAndFillEdgeLikeScanf) {
    std::mt19937 random(1616);
    const std::vector<std::string> pieces = edgePieces(random);
    for (const BlockReader* variant : variants()) {
        for (std::size_t offset = 0; offset <= 140; ++offset) {
            for (const std::string& piece : pieces) {
                const bool numbers = random() % 2 == 0;
                std::string stream = filler(random, offset, numbers);
                stream += piece;
                stream += kWhiteSpace[random() % std::size(kWhiteSpace)];
                stream += filler(random, 150, true);
                ManyReads how{kCounts[random() % std::size(kCounts)]};
                how.parse = variant->parse;
                const std::size_t bufferSize = kBufferSizes[random() % std::size(kBufferSizes)];
                const std::size_t piecesOf = random() % 4 == 0 ? 1 + random() % 100 : 0;
                // A third lent in place, as a mapped file is, with less around each piece
                // than a block parse reads, as much, or more.
                if (random() % 3 == 0) {
                    constexpr std::size_t kBefore[] = {0, 8, 16, 24};
                    constexpr std::size_t kAfter[] = {60, 64, 68, 100};
                    how.lend = true;
                    how.lendBefore = kBefore[random() % std::size(kBefore)];
                    how.lendAfter = kAfter[random() % std::size(kAfter)];
                }
                ASSERT_EQ(compareManyWithScanf(stream, bufferSize, piecesOf, how), "")
                    << variant->name << " offset " << offset;
            }
        }
    }
}

// Ordinary numbers of every length and sign, many blocks of them, so that every fill ends
// inside some number, sign or white-space run; with a band that refuses some of them.
TEST(BlockReaderTest, ReadsLongStreamsOfNumbersLikeScanf) {
    std::mt19937 random(4242);
    for (const BlockReader* variant : variants()) {
        for (int round = 0; round < 300; ++round) {
            std::string stream;
            const std::size_t numbers = 1 + random() % 2000;
            for (std::size_t i = 0; i < numbers; ++i) {
                const unsigned sign = random() % 4;
                stream += sign == 0 ? "-" : sign == 1 ? "+" : "";
                const std::size_t zeros = random() % 8 == 0 ? random() % 12 : 0;
                stream += std::string(zeros, '0');
                stream += std::to_string(random() >> (random() % 32));
                stream += kWhiteSpace[random() % std::size(kWhiteSpace)];
                if (random() % 4 == 0) {
                    stream += kWhiteSpace[random() % std::size(kWhiteSpace)];
                }
            }
            if (random() % 2 == 0) {
                stream += random() % 2 == 0 ? "x 5" : "-";
            }
            ManyReads how{kCounts[random() % std::size(kCounts)]};
            how.parse = variant->parse;
            if (random() % 3 == 0) {
                how.lowest = -static_cast<std::int32_t>(random() % 1000000000);
                how.highest = static_cast<std::int32_t>(random() % 1000000000);
            } else if (random() % 8 == 0) {
                // An empty band refuses every number.
                how.lowest = static_cast<std::int32_t>(random() % 1000);
                how.highest = how.lowest - 1 - static_cast<std::int32_t>(random() % 1000);
            }
            for (const std::size_t bufferSize :
                 {std::size_t{100}, std::size_t{129}, std::size_t{1000}, std::size_t{65536}}) {
                ASSERT_EQ(compareManyWithScanf(stream, bufferSize, 0, how), "")
                    << variant->name << " round " << round;
            }
        }
    }
}

// Blocks crowded with short numbers, up to 32 ends in 64 bytes (a digit and a white-space
// byte each), so that a block lists more ends than one register of places holds.
TEST(BlockReaderTest, ReadsBlocksCrowdedWithShortNumbersLikeScanf) {
    std::mt19937 random(3232);
    constexpr std::uint32_t kBeyondDigits[] = {10, 100, 1000};
    for (const BlockReader* variant : variants()) {
        for (int round = 0; round < 200; ++round) {
            std::string stream;
            const std::size_t numbers = 1 + random() % 3000;
            const std::uint32_t beyond = kBeyondDigits[random() % std::size(kBeyondDigits)];
            for (std::size_t i = 0; i < numbers; ++i) {
                if (random() % 8 == 0) {
                    stream += random() % 2 == 0 ? "-" : "+";
                }
                stream += std::to_string(random() % beyond);
                stream += kWhiteSpace[random() % std::size(kWhiteSpace)];
            }
            ManyReads how{kCounts[random() % std::size(kCounts)]};
            how.parse = variant->parse;
            for (const std::size_t bufferSize :
                 {std::size_t{100}, std::size_t{1000}, std::size_t{65536}}) {
                ASSERT_EQ(compareManyWithScanf(stream, bufferSize, 0, how), "")
                    << variant->name << " round " << round;
            }
        }
    }
}

// The block parse alone, with the padding before its start and after its end holding digits, signs,
// white space or stray bytes: what lies there must never change what it stores or where it stops.
TEST(BlockReaderTest, IgnoresWhatThePaddingHolds) {
    std::mt19937 random(77);
    const std::vector<std::string> pieces = edgePieces(random);
    for (const BlockReader* variant : variants()) {
        for (int round = 0; round < 3000; ++round) {
            std::string text = filler(random, random() % 200, true);
            if (random() % 2 == 0) {
                text += pieces[random() % pieces.size()];
            }
            struct Result {
                std::int32_t stored;
                std::ptrdiff_t stop;
                bool operator==(const Result&) const = default;
            };
            std::vector<Result> results;
            std::vector<std::vector<std::int32_t>> stores;
            for (const char padding : {'5', ' ', '-', 'x', '\0', '/', ':', '\xB0'}) {
                // The byte just before is white space, so that a run at the start is parsed.
                std::string memory = std::string(15, padding) + " " + text;
                memory.append(64, padding);
                std::vector<std::int32_t> targets(text.size() + 1, 0);
                const char* const at = memory.data() + 16;
                const BlockParse parsed = variant->parse(at, at + text.size(), targets.data(),
                                                         static_cast<std::int32_t>(targets.size()),
                                                         -2147483647 - 1, 2147483647);
                results.push_back({parsed.stored, parsed.stop - at});
                targets.resize(static_cast<std::size_t>(parsed.stored));
                stores.push_back(targets);
            }
            for (std::size_t i = 1; i < results.size(); ++i) {
                ASSERT_TRUE(results[i] == results[0]) << variant->name << " " << text;
                ASSERT_EQ(stores[i], stores[0]) << variant->name << " " << text;
            }
        }
    }
}

// What the block parse must do, one byte at a time: from `at`, each white space, an optional
// sign, a digit run (any length) and a white-space byte before `end`, the value within the
// band; it stops just after the last stored number's digits. A run that starts at `at` with
// a minus or a byte from '0' up (a digit, ':', a letter) just before it is not begun.
struct ReferenceParse {
    std::int32_t stored = 0;
    std::ptrdiff_t stop = 0;
    std::vector<std::int32_t> values;
};
ReferenceParse referenceParse(const char* at, const char* end, std::int32_t count,
                              std::int32_t lowest, std::int32_t highest) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isWhite = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    ReferenceParse result;
    if (at < end && isDigit(*at) && (static_cast<unsigned char>(at[-1]) >= '0' || at[-1] == '-')) {
        return result;
    }
    const char* next = at;
    while (result.stored < count) {
        while (next < end && isWhite(*next)) {
            ++next;
        }
        const char* digits = next;
        const bool negative = digits < end && *digits == '-';
        digits += digits < end && (*digits == '-' || *digits == '+') ? 1 : 0;
        const char* last = digits;
        std::int64_t magnitude = 0;
        while (last < end && isDigit(*last)) {
            magnitude = std::min<std::int64_t>(magnitude * 10 + (*last - '0'), 1LL << 40);
            ++last;
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (last == digits || last >= end || !isWhite(*last) || value < lowest || value > highest) {
            break;
        }
        result.values.push_back(static_cast<std::int32_t>(value));
        ++result.stored;
        next = last;
        result.stop = last - at;
    }
    return result;
}

// The variant's block parse of at[0] to at[length - 1] against the reference: what it stored,
// where it stopped, and the targets past what it stored untouched.
void expectParseLikeReference(const BlockReader& variant, const char* at, std::size_t length,
                              std::int32_t count, std::int32_t lowest, std::int32_t highest) {
    const ReferenceParse expected = referenceParse(at, at + length, count, lowest, highest);
    constexpr std::int32_t kUntouched = 0x5A5A5A5A;
    std::vector<std::int32_t> targets(static_cast<std::size_t>(count), kUntouched);
    const BlockParse parsed =
        variant.parse(at, at + length, targets.data(), count, lowest, highest);
    const std::string shown = visibleBytes(std::string_view(at - 1, length + 2), 400);
    ASSERT_EQ(parsed.stored, expected.stored) << variant.name << " " << shown;
    ASSERT_EQ(parsed.stop - at, expected.stop) << variant.name << " " << shown;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        ASSERT_EQ(targets[i], i < expected.values.size() ? expected.values[i] : kUntouched)
            << variant.name << " number " << i << " " << shown;
    }
}

// Numbers that end (the last digit, or the white-space byte after it) on either side of
// the block edges and of `end`, with `end` a whole number of blocks from `at` or a few bytes
// off it: the block parse of every variant against the reference, with the padding around
// holding anything. The bytes just past `end` are read but never counted.
TEST(BlockReaderTest, ParsesAroundTheBlockEdgesAndTheEndLikeTheReference) {
    std::mt19937 random(6464);
    const std::vector<std::string> pieces = edgePieces(random);
    // '/' and ':' stand just outside the digits, '\xB0' above every ASCII byte.
    constexpr char kPadding[] = {'5', ' ', '-', '+', 'x', '\n', '\0', '/', ':', '\xB0'};
    for (const BlockReader* variant : variants()) {
        for (int round = 0; round < 20000; ++round) {
            const std::size_t blocks = 1 + random() % 4;
            const std::size_t length = blocks * 64 - 3 + random() % 7;
            // Where a number's last digit goes: by a block edge or by the end.
            const std::size_t edge = random() % 2 == 0 ? 64 * (1 + random() % blocks) : length;
            const std::size_t lastDigit = edge - 3 + random() % 6;
            std::string number =
                random() % 4 == 0
                    ? pieces[random() % pieces.size()]
                    : std::to_string(static_cast<std::int32_t>(random() >> (random() % 32)));
            if (random() % 3 == 0 && number[0] != '-') {
                number.insert(0, random() % 2 == 0 ? "-" : "+");
            }
            std::string text;
            if (lastDigit + 1 >= number.size()) {
                text = filler(random, lastDigit + 1 - number.size(), true);
                if (!text.empty()) {
                    text.back() = ' ';
                }
            }
            text += number;
            text += kWhiteSpace[random() % std::size(kWhiteSpace)];
            text += filler(random, length + 70, true);
            text.resize(length);
            const char padding = kPadding[random() % std::size(kPadding)];
            // Exactly as large as what the parse may read, for the sanitizers and valgrind.
            std::vector<char> memory(16 + length + 64, padding);
            std::copy(text.begin(), text.end(), memory.begin() + 16);
            if (random() % 2 == 0) {
                memory[15] = ' ';
            }
            const char* const at = memory.data() + 16;
            const auto count =
                static_cast<std::int32_t>(random() % 4 == 0 ? 1 + random() % 40 : length);
            const std::int32_t lowest = random() % 4 == 0 ? -1000000000 : -2147483647 - 1;
            const std::int32_t highest = random() % 4 == 0 ? 1000000000 : 2147483647;
            ASSERT_NO_FATAL_FAILURE(
                expectParseLikeReference(*variant, at, length, count, lowest, highest));
        }
    }
}

// Every byte value at every place of two blocks (so in each 16-byte quarter that a layer
// may classify with a table of its own), between two digits, after a sign and between white
// space: a byte taken for the wrong class ends a number, or breaks a run, where the reference
// does not.
TEST(BlockReaderTest, ClassifiesEveryByteValueAtEveryPlaceLikeTheReference) {
    std::mt19937 random(256);
    const std::string contexts[][2] = {{"12", "34 "}, {"-", "5 "}, {" ", " 6 "}};
    for (const BlockReader* variant : variants()) {
        for (int value = 0; value < 256; ++value) {
            // From the fourth byte on, so that the longest context fits before it.
            for (std::size_t place = 3; place < 3 + 128; ++place) {
                for (const auto& [before, after] : contexts) {
                    std::string text = filler(random, 200, true);
                    const std::size_t start = place - before.size();
                    text[start - 1] = ' ';
                    text.replace(start, before.size(), before);
                    text[place] = static_cast<char>(value);
                    text.replace(place + 1, after.size(), after);
                    std::vector<char> memory(16 + text.size() + 64, ' ');
                    std::copy(text.begin(), text.end(), memory.begin() + 16);
                    ASSERT_NO_FATAL_FAILURE(expectParseLikeReference(*variant, memory.data() + 16,
                                                                     text.size(), 1000,
                                                                     -2147483647 - 1, 2147483647))
                        << " byte " << value << " at " << place;
                }
            }
        }
    }
}

// Batches of eight numbers of up to nine digits, most of six to eight, packed so that a
// batch's eight ends span about 56 bytes and the first batches of a pass end about 48 bytes
// in: a layer may read short numbers eight bytes each from one 64-byte window ending with
// the batch's last end, when they fit there and the window starts no earlier than the 16
// bytes before `at`. Runs of seven digits and of eight (one too many for eight bytes, with
// the byte before them), signs and leading zeros on either side of those bounds; against
// the reference, the memory exactly what the parse may read.
TEST(BlockReaderTest, ParsesShortNumberBatchesAroundTheirWindowLikeTheReference) {
    std::mt19937 random(5656);
    for (const BlockReader* variant : variants()) {
        for (int round = 0; round < 6000; ++round) {
            // Two or three lengths a round, so that every pairing of a batch's first and
            // last numbers' lengths comes with spans on both sides of the bound.
            const std::size_t kDigitCounts[] = {1 + random() % 9, 1 + random() % 9,
                                                6 + random() % 3};
            std::string text(random() % 48, ' ');
            const std::size_t numbers = 1 + random() % 40;
            for (std::size_t i = 0; i < numbers; ++i) {
                const unsigned sign = random() % 4;
                text += sign == 0 ? "-" : sign == 1 ? "+" : "";
                const std::size_t digits = kDigitCounts[random() % std::size(kDigitCounts)];
                const std::size_t zeros = random() % 6 == 0 ? random() % (digits + 1) : 0;
                std::string run = std::string(zeros, '0') + digitRun(random, digits - zeros);
                if (digits > zeros && run[zeros] == '0') {
                    run[zeros] = static_cast<char>('1' + random() % 9);
                }
                text += run;
                text += kWhiteSpace[random() % std::size(kWhiteSpace)];
                text.append(random() % 4 == 0 ? random() % 3 : 0, ' ');
            }
            const std::size_t length = text.size() - random() % 3;
            const char padding = random() % 2 == 0 ? '7' : ' ';
            std::vector<char> memory(16 + length + 64, padding);
            std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length),
                      memory.begin() + 16);
            memory[15] = ' ';
            const char* const at = memory.data() + 16;
            const auto count = static_cast<std::int32_t>(numbers);
            const std::int32_t lowest = random() % 4 == 0 ? -9999999 : -2147483647 - 1;
            const std::int32_t highest = random() % 4 == 0 ? 9999999 : 2147483647;
            ASSERT_NO_FATAL_FAILURE(
                expectParseLikeReference(*variant, at, length, count, lowest, highest));
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
