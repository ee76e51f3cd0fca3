#pragma once
// The one warning of a run about input that does not hold what it announces: formatted only
// when the reading finds no number, so a well-formed input pays nothing for it.

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/input_locator.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch {

// What a read was for, and what a number missing there means for the answers.
struct Wanted {
    enum class Kind : std::uint8_t { lengthOfSequence, value, countOfQueries, toleranceOfQuery };
    Kind kind;
    std::int32_t index = 0;     // from 1, for a value or a tolerance
    std::int32_t total = 0;     // of how many, for a value or a tolerance
    std::int32_t repeated = 0;  // the tolerance a missing one repeats
};

class ReadingWarning {
public:
    // Room for a short phrase of a message, such as a character as it shows it.
    static constexpr std::size_t kNameSize = 64;

    // `label` names the input in the message, as "e.in" or "standard input", escaped as
    // quoteForMessage does. `strict` (--strict) makes the warning an error: the message names
    // the problem without "warning:", and without what it means for answers the run, which
    // stops there, does not give.
    ReadingWarning(const InputLocator& locator, const char* label, bool strict = false)
        : locator_(locator), label_(label), strict_(strict) {}

    // A read for `wanted` ended with `outcome`, noNumber or end. Formats the warning and
    // returns true, unless one was formatted before.
    bool noteMissing(const NumberReader& input, ReadOutcome outcome, const Wanted& wanted);

    // Every number needed has been read and the reader stopped at `consumed`: formats the
    // warning and returns true when a regular file holds more than white space after it,
    // unless one was formatted before. `queriesAsked` says whether tolerances came last.
    bool noteRest(std::uint64_t consumed, bool queriesAsked);

    // The warning line, line end included, however long the label; empty until one is
    // formatted.
    [[nodiscard]] std::string_view text() const { return text_; }

private:
    // Whether, from the byte at `at` after a sign taken without a digit, every later read
    // finds no number: no digit comes before the end of the input or a byte no number starts
    // with. False where a pipe does not show that far.
    [[nodiscard]] bool readingEndsAfter(std::uint64_t at) const;
    void format(std::uint64_t offset, const char* what, const char* meaning);
    // The byte at `offset` as a message shows it, quoted or named.
    void describeByte(std::uint64_t offset, char (&out)[kNameSize]) const;

    const InputLocator& locator_;
    const char* label_;
    bool strict_;
    bool given_ = false;
    std::string text_;
};

}  // namespace stable_stretch
