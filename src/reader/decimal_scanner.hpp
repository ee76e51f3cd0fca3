#pragma once
// Decimal scanner: an optionally signed decimal with an optional fraction taken one character
// at a time, its exact value kept as significant digits and a count of fraction digits; O(1)
// memory and a few steps a character, whatever its length.

#include <cstdint>
#include <string_view>

namespace stable_stretch {

class DecimalScanner {
public:
    // The digits stop growing here: a value this large is outside the band at any scale.
    static constexpr std::uint64_t kSaturated = 1000000000000000000;

    // Takes the next character of a word. The word is a decimal when it is an optional '+'
    // or '-', then digits with an optional '.' and more digits after them, or a '.' and
    // digits: "7", "-0.5", "+3", "5." and ".5" are, ".", "-", "1.2.3" and "1e5" are not.
    // Returns false from the first character after which the word can no longer be one.
    bool take(char c) {
        const bool digit = c >= '0' && c <= '9';
        switch (state_) {
            case State::start:
                if (c == '+' || c == '-') {
                    negative_ = c == '-';
                    state_ = State::signed_;
                    return true;
                }
                [[fallthrough]];
            case State::signed_:
                if (c == '.') {
                    state_ = State::bareDot;
                    return true;
                }
                [[fallthrough]];
            case State::whole:
                if (digit) {
                    state_ = State::whole;
                    grow(0, c);
                    return true;
                }
                if (c == '.' && state_ == State::whole) {
                    state_ = State::fraction;
                    return true;
                }
                break;
            case State::bareDot:
            case State::fraction:
                if (digit) {
                    state_ = State::fraction;
                    takeFractionDigit(c);
                    return true;
                }
                break;
            case State::broken:
                break;
        }
        state_ = State::broken;
        return false;
    }

    // Whether the characters taken so far form a decimal.
    [[nodiscard]] bool complete() const {
        return state_ == State::whole || (state_ == State::fraction && digitSeen_);
    }
    [[nodiscard]] bool negative() const { return negative_; }
    // The value is digits() / 10^fractionDigits(), the fraction's trailing zeros left out
    // ("2.50" is 25 / 10^1); digits() stops at kSaturated.
    [[nodiscard]] std::uint64_t digits() const { return digits_; }
    [[nodiscard]] std::uint64_t fractionDigits() const { return fractionDigits_; }

    // Ready for the next word.
    void reset() { *this = DecimalScanner(); }

private:
    enum class State : std::uint8_t { start, signed_, bareDot, whole, fraction, broken };

    // digits_ times 10^(1 + zeros) plus the digit `c` (saturating).
    void grow(std::uint64_t zeros, char c) {
        digitSeen_ = true;
        for (std::uint64_t i = 0; i <= zeros && digits_ != 0; ++i) {
            if (digits_ >= kSaturated / 10) {
                digits_ = kSaturated;
                return;
            }
            digits_ *= 10;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        digits_ = digits_ + digit < kSaturated ? digits_ + digit : kSaturated;
    }

    // Zeros wait until a digit other than zero follows them, so that trailing ones count
    // for nothing: "0.50" has one significant fraction digit, "0.05" two.
    void takeFractionDigit(char c) {
        digitSeen_ = true;
        if (c == '0') {
            ++pendingZeros_;
            return;
        }
        grow(pendingZeros_, c);
        fractionDigits_ += pendingZeros_ + 1;
        pendingZeros_ = 0;
    }

    State state_ = State::start;
    bool negative_ = false;
    bool digitSeen_ = false;
    std::uint64_t digits_ = 0;
    std::uint64_t fractionDigits_ = 0;
    std::uint64_t pendingZeros_ = 0;
};

// Whether `text` is, whole, a decimal as DecimalScanner takes one.
inline bool isDecimal(std::string_view text) {
    DecimalScanner scanner;
    for (const char c : text) {
        if (!scanner.take(c)) {
            return false;
        }
    }
    return scanner.complete();
}

}  // namespace stable_stretch
