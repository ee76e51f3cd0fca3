#pragma once
// Decimals written as users write them, for the tests: a sign now and then, the point in every
// place it may stand (".5", "5."), leading and trailing zeros; values kept within the band at
// the scale asked for, and white space of every kind between them.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace stable_stretch::testing {

// Writes decimals as users do: a sign now and then, the point in every place it may stand
// (".5", "5."), leading zeros, trailing zeros.
class DecimalWriter {
public:
    static constexpr std::string_view kWhiteSpace[] = {" ", "\t", "\n", "\v", "\f", "\r"};
    static constexpr std::uint64_t kPowers[] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};

    explicit DecimalWriter(std::mt19937& random) : random_(random) {}

    // `magnitude` / 10^fraction, signed, in one of the ways it may be written.
    std::string write(std::int64_t magnitude, unsigned fraction, bool negative) {
        std::string digits = std::to_string(magnitude);
        if (digits.size() <= fraction) {
            digits.insert(0, fraction + 1 - digits.size(), '0');
        }
        std::string whole = digits.substr(0, digits.size() - fraction);
        std::string after = digits.substr(digits.size() - fraction);
        if (pick(10) == 0) {
            whole.insert(0, pick(4), '0');
        }
        if (pick(10) == 0) {
            after.append(1 + pick(3), '0');
        }
        std::string text = negative ? "-" : (pick(20) == 0 ? "+" : "");
        if (whole == "0" && !after.empty() && pick(5) == 0) {
            whole.clear();  // ".5"
        }
        text += whole;
        if (!after.empty()) {
            text += "." + after;
        } else if (pick(20) == 0) {
            text += ".";  // "5."
        }
        return text;
    }

    // A value with at most `fraction` digits after the point whose value times 10^scale is
    // within the band, mostly; one beyond it once in a while when `strays`.
    std::string value(unsigned fraction, unsigned scale, bool strays) {
        const std::size_t room = 9 - (scale - fraction < 9 ? scale - fraction : 9);
        const std::size_t digits = room == 0 ? 0 : 1 + pick(room);
        std::int64_t magnitude = static_cast<std::int64_t>(random_() % kPowers[digits]);
        if (strays && pick(500) == 0) {
            magnitude = static_cast<std::int64_t>(kPowers[room] + 1 + pick(1000));
        }
        return write(magnitude, fraction, pick(3) == 0);
    }

    std::string white() {
        std::string text(kWhiteSpace[pick(std::size(kWhiteSpace))]);
        if (pick(6) == 0) {
            text += kWhiteSpace[pick(std::size(kWhiteSpace))];
        }
        return text;
    }

    std::size_t pick(std::size_t count) { return random_() % count; }

private:
    std::mt19937& random_;
};

}  // namespace stable_stretch::testing
