// A word of the input as a message shows it: printable text as it is, every other byte
// escaped, a character cut in two at the end of a word cut short left out.

#include "driver/shown_word.hpp"

#include <gtest/gtest.h>

#include <string>

namespace stable_stretch::testing {
namespace {

std::string shown(const std::string& word, bool cut = false) {
    char out[shownWordSize(64)];
    showWord(word, cut, out, sizeof out);
    return out;
}

TEST(ShownWordTest, EscapesWhatIsNoPrintableText) {
    EXPECT_EQ(shown("timestamp"), "'timestamp'");
    EXPECT_EQ(shown("21,5"), "'21,5'");
    EXPECT_EQ(shown("it's"), "'it\\'s'");
    EXPECT_EQ(shown("a\\b"), "'a\\\\b'");
    EXPECT_EQ(shown(std::string("\0x", 2)), "'\\0x'");
    EXPECT_EQ(shown("\x01\x1B[2J\x7F"), "'\\x01\\x1B[2J\\x7F'");
    // UTF-8 shown as it is, but not bytes that are no UTF-8, nor controls and characters
    // that hide or reorder text.
    EXPECT_EQ(shown("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xA1"),
              "'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xA1'");
    EXPECT_EQ(shown("\xFF\xC3("), "'\\xFF\\xC3('");
    EXPECT_EQ(shown("\xC0\xAF"), "'\\xC0\\xAF'");                    // an overlong '/'
    EXPECT_EQ(shown("\xED\xA0\x80"), "'\\xED\\xA0\\x80'");           // a surrogate
    EXPECT_EQ(shown("\xF4\x90\x80\x80"), "'\\xF4\\x90\\x80\\x80'");  // past U+10FFFF
    EXPECT_EQ(shown("\xC2\x85"), "'\\xC2\\x85'");                    // a C1 control
    EXPECT_EQ(shown("\xEF\xBB\xBF"
                    "1"),
              "'\\xEF\\xBB\\xBF1'");
    EXPECT_EQ(shown("a\xE2\x80\xAE"
                    "b"),
              "'a\\xE2\\x80\\xAEb'");
    EXPECT_EQ(shown("\xE2\x81\xA6"), "'\\xE2\\x81\\xA6'");
    // Characters that show as a space or as nothing: a word holding one looked like two
    // words ('21 5'), or like another.
    struct Case {
        const char* word;
        const char* shown;
    };
    const Case invisible[] = {
        {"21\xC2\xA0"
         "5",
         "'21\\xC2\\xA0"
         "5'"},  // no-break space
        {"1\xE2\x80\xAF"
         "000",
         "'1\\xE2\\x80\\xAF"
         "000'"},  // narrow no-break space
        {"2\xE2\x80\x89"
         "5",
         "'2\\xE2\\x80\\x89"
         "5'"},                                   // thin space
        {"7\xE3\x80\x80", "'7\\xE3\\x80\\x80'"},  // ideographic space
        {"1\xE2\x80\x8B"
         "2",
         "'1\\xE2\\x80\\x8B"
         "2'"},  // zero-width space
        {"1\xE2\x81\xA0"
         "2",
         "'1\\xE2\\x81\\xA0"
         "2'"},  // word joiner
        {"1\xC2\xAD"
         "2",
         "'1\\xC2\\xAD"
         "2'"},  // soft hyphen
        {"\xC2\xA1"
         "5",
         "'\xC2\xA1"
         "5'"},  // '¡' shows as itself
    };
    for (const Case& c : invisible) {
        EXPECT_EQ(shown(c.word), c.shown);
    }
}

TEST(ShownWordTest, CutsShortAtACharacterBoundary) {
    EXPECT_EQ(shown("abc", true), "'abc...'");
    // The kept bytes end inside a character: it is left out, not escaped.
    EXPECT_EQ(shown("ab\xC3", true), "'ab...'");
    EXPECT_EQ(shown("ab\xE2\x82", true), "'ab...'");
    EXPECT_EQ(shown("ab\xF0\x9F\x8C", true), "'ab...'");
    // Not cut short: a lead byte at the end is no character.
    EXPECT_EQ(shown("ab\xC3"), "'ab\\xC3'");
    // Cut short, a broken sequence before the end is still escaped.
    EXPECT_EQ(shown("\xC3x\xE2", true), "'\\xC3x...'");
}

TEST(ShownWordTest, NeverWritesPastItsBuffer) {
    char out[8];
    showWord("0123456789", false, out, sizeof out);
    EXPECT_EQ(std::string(out), "'012345");
}

}  // namespace
}  // namespace stable_stretch::testing
