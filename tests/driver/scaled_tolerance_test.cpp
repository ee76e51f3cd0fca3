// A tolerance brought to the series' scale against the same floor worked out on its digit
// string: the point moved `scale` places, the rest dropped, compared with 2^31 - 1 as text.

#include "driver/scaled_tolerance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "reader/decimal_scanner.hpp"

namespace stable_stretch::testing {
namespace {

// The floor of `text` times 10^scale, clamped as scaledTolerance clamps it, by digit strings.
std::int64_t floorByDigits(const std::string& text, std::uint64_t scale) {
    // Any nonzero digit after a '-' gives -1, whatever the size, so "-7" and "-0.001" both give -1
    // while "-0.000" falls through as zero.
    const bool negative = text[0] == '-';
    const std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const std::size_t point = text.find('.');
    std::string whole =
        text.substr(start, point == std::string::npos ? std::string::npos : point - start);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const bool nonZero = (whole + fraction).find_first_not_of('0') != std::string::npos;
    if (negative && nonZero) {
        return -1;
    }
    // Zero-pads the fraction to at least `scale` digits so the substring below never runs short,
    // e.g. "5." at scale 1 gives fraction "0".
    fraction.resize(std::max<std::size_t>(fraction.size(), scale), '0');
    // Moves the point `scale` places and drops the rest: "0.129" at scale 2 gives "0" + "12", that
    // is "012".
    std::string digits = whole + fraction.substr(0, scale);
    // When every digit is '0', find_first_not_of gives npos and min turns it into the size, so all
    // digits are erased.
    digits.erase(0, std::min(digits.size(), digits.find_first_not_of('0')));
    const std::string largest = "2147483647";
    // Compares as text: more than ten digits, or ten digits that sort above "2147483647", is past
    // 2^31 - 1.
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
        return 2147483647;
    }
    // An erased string stands for zero.
    return digits.empty() ? 0 : std::stoll(digits);
}

TEST(ScaledToleranceTest, FloorsAtTheScaleByHand) {
    struct Case {
        const char* text;
        std::uint64_t scale;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"0.5", 2, 50},
        {"0.5", 0, 0},
        {"1", 3, 1000},
        {"0.129", 2, 12},
        {"+.75", 2, 75},
        {"5.", 1, 50},
        {"-0", 5, 0},
        {"-0.000", 2, 0},
        {"-0.001", 2, -1},
        {"-7", 0, -1},
        {"2147483647", 0, 2147483647},
        {"2147483648", 0, 2147483647},
        {"21474836.48", 2, 2147483647},
        {"21474836.47", 2, 2147483647},
        {"21474836.46", 2, 2147483646},
        {"0.00000000000000000000001", 23, 1},
        {"0.00000000000000000000001", 22, 0},
        {"1", 40, 2147483647},
        {"000000000000000000000000000003", 1, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledTolerance(c.text, c.scale), c.expected) << c.text << " at " << c.scale;
    }
}

TEST(ScaledToleranceTest, AgreesWithTheDigitStringsOnRandomDecimals) {
    std::mt19937 random(31);
    // Builds up to `most` digits, with '0' drawn more often than the other digits so that leading,
    // trailing and all-zero runs come up.
    const auto digits = [&](std::size_t most) {
        std::string text;
        for (std::size_t i = random() % (most + 1); i > 0; --i) {
            text += static_cast<char>('0' + (random() % 3 == 0 ? 0 : random() % 10));
        }
        return text;
    };
    for (int round = 0; round < 200000; ++round) {
        // About one text in four is negative; about one in eight of the rest gets a '+'.
        std::string text = random() % 4 == 0 ? "-" : (random() % 8 == 0 ? "+" : "");
        text += digits(25);
        if (random() % 3 != 0) {
            text.append(".").append(digits(25));
        }
        // Only texts that isDecimal accepts are compared.
        if (!isDecimal(text)) {
            continue;
        }
        // Scales go past the 25 fraction digits, so both padding and clamping are exercised.
        const std::uint64_t scale = random() % 32;
        ASSERT_EQ(scaledTolerance(text, scale), floorByDigits(text, scale))
            << text << " at scale " << scale;
    }
}

}  // namespace
}  // namespace stable_stretch::testing
