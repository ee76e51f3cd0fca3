// File names and arguments as messages show them: one line, readable back to the bytes given,
// valid UTF-8 kept as it is.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "driver/message_text.hpp"
#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {
namespace {

TEST(MessageTextTest, EscapesWhatCouldBreakTheLine) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"e.in", "e.in"},
        {"", ""},
        {"my data/it's 1.txt", "my data/it's 1.txt"},
        {"a\nb", "a\\nb"},
        {"\t\r\v\f\a\b", "\\t\\r\\v\\f\\a\\b"},
        {"back\\slash", "back\\\\slash"},
        {"\x1B[2Jgone", "\\x1B[2Jgone"},
        {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
        // Valid UTF-8 beyond ASCII stays, from two bytes to four.
        {"donn\xC3\xA9"
         "es.txt",
         "donn\xC3\xA9"
         "es.txt"},
        {"\xE2\x82\xAC \xF0\x9F\x93\x88 \xF4\x8F\xBF\xBF \xEF\xBB\xBF",
         "\xE2\x82\xAC \xF0\x9F\x93\x88 \xF4\x8F\xBF\xBF \xEF\xBB\xBF"},
        // The C1 controls are valid UTF-8 that terminals may obey: escaped byte by byte.
        {"a\xC2\x9B"
         "2Jb\xC2\x85",
         "a\\xC2\\x9B2Jb\\xC2\\x85"},
        {"\xC2\xA0", "\xC2\xA0"},
        // Not UTF-8: Latin-1, stray continuation bytes, sequences cut short, overlong forms,
        // surrogates, code points past U+10FFFF.
        {"caf\xE9", "caf\\xE9"},
        {"\x80\xBF", "\\x80\\xBF"},
        {"\xC3", "\\xC3"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xE2\x82x", "\\xE2\\x82x"},
        {"\xF0\x9F\x93", "\\xF0\\x9F\\x93"},
        {"\xC0\xAF\xC1\xBF", "\\xC0\\xAF\\xC1\\xBF"},
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xF5\xFF", "\\xF5\\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteForMessage(c.text), c.shown) << visibleBytes(c.text);
    }
}

// The escapes read back, as C reads them, to the bytes given.
std::string readBack(std::string_view shown) {
    std::string bytes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            bytes += shown[i];
            continue;
        }
        const char kind = shown[++i];
        const std::string_view letters = "abtnvfr0\\";
        const std::string_view values("\a\b\t\n\v\f\r\0\\", 9);
        if (kind == 'x') {
            bytes += static_cast<char>(std::stoi(std::string(shown.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            bytes += values[letters.find(kind)];
        }
    }
    return bytes;
}

bool validUtf8WithoutControls(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x20 || lead == 0x7F) {
            return false;
        }
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Decoded by hand: the code point, then whether its form was the shortest.
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        std::uint32_t point = lead & (0x7FU >> static_cast<unsigned>(length));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0U) != 0x80) {
                return false;
            }
            point = (point << 6U) | (next & 0x3FU);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
            (point >= 0x80 && point <= 0x9F)) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Random bytes, weighted toward UTF-8 lead and continuation bytes: every result is valid
// UTF-8 with no control character, and reads back to the bytes.
TEST(MessageTextTest, AnyBytesShowAsOneReadableLine) {
    std::mt19937 random(1223);
    const std::string_view pieces[] = {"a",    "\\",   "\n",   "\xC3", "\xA9", "\xE2\x82", "\xAC",
                                       "\xF0", "\x9F", "\xED", "\xC2", "\x9B", "\x7F"};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = random() % 12;
        for (std::size_t i = 0; i < length; ++i) {
            if (random() % 3 == 0) {
                text += static_cast<char>(random() % 256);
            } else {
                text += pieces[random() % std::size(pieces)];
            }
        }
        const std::string shown = quoteForMessage(text);
        ASSERT_TRUE(validUtf8WithoutControls(shown)) << visibleBytes(text);
        ASSERT_EQ(readBack(shown), text) << visibleBytes(text);
    }
}

}  // namespace
}  // namespace stable_stretch::testing
