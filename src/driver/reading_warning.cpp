#include "driver/reading_warning.hpp"

#include <cstdio>
#include <string>

#include "driver/message_text.hpp"

namespace stable_stretch {

namespace {

constexpr std::size_t kName = ReadingWarning::kNameSize;
constexpr std::size_t kPhrase = 256;

// "value 2 of 5", "the query count": what the read was for.
void nameWanted(const Wanted& wanted, char (&out)[kName]) {
    switch (wanted.kind) {
        case Wanted::Kind::lengthOfSequence:
            std::snprintf(out, sizeof out, "the sequence length");
            break;
        case Wanted::Kind::value:
            std::snprintf(out, sizeof out, "value %d of %d", wanted.index, wanted.total);
            break;
        case Wanted::Kind::countOfQueries:
            std::snprintf(out, sizeof out, "the query count");
            break;
        case Wanted::Kind::toleranceOfQuery:
            std::snprintf(out, sizeof out, "tolerance %d of %d", wanted.index, wanted.total);
            break;
    }
}

// "tolerance 7, the last one read", or 0 as none was.
void nameRepeated(const Wanted& wanted, char (&out)[kName]) {
    if (wanted.index > 1) {
        std::snprintf(out, sizeof out, "tolerance %d, the last one read", wanted.repeated);
    } else {
        std::snprintf(out, sizeof out, "tolerance %d, as none was read", wanted.repeated);
    }
}

// What the answers become when nothing more can be read from `wanted` on.
void meaningOfStop(const Wanted& wanted, char (&out)[kPhrase]) {
    char repeated[kName];
    switch (wanted.kind) {
        case Wanted::Kind::lengthOfSequence:
            std::snprintf(out, sizeof out, "the sequence is empty and no query is answered");
            break;
        case Wanted::Kind::value:
            if (wanted.index < wanted.total) {
                std::snprintf(out, sizeof out,
                              "values %d to %d count as 0 and no query is answered", wanted.index,
                              wanted.total);
            } else {
                std::snprintf(out, sizeof out, "value %d counts as 0 and no query is answered",
                              wanted.index);
            }
            break;
        case Wanted::Kind::countOfQueries:
            std::snprintf(out, sizeof out, "no query is answered");
            break;
        case Wanted::Kind::toleranceOfQuery:
            nameRepeated(wanted, repeated);
            if (wanted.index < wanted.total) {
                std::snprintf(out, sizeof out, "queries %d to %d take %s", wanted.index,
                              wanted.total, repeated);
            } else {
                std::snprintf(out, sizeof out, "query %d takes %s", wanted.index, repeated);
            }
            break;
    }
}

// What the answers become when only this read finds no number.
void meaningOfOne(const Wanted& wanted, char (&out)[kPhrase]) {
    char repeated[kName];
    switch (wanted.kind) {
        case Wanted::Kind::lengthOfSequence:
            std::snprintf(out, sizeof out, "the sequence length counts as 0");
            break;
        case Wanted::Kind::value:
            std::snprintf(out, sizeof out, "value %d of %d counts as 0", wanted.index,
                          wanted.total);
            break;
        case Wanted::Kind::countOfQueries:
            std::snprintf(out, sizeof out, "the query count counts as 0: no query is answered");
            break;
        case Wanted::Kind::toleranceOfQuery:
            nameRepeated(wanted, repeated);
            std::snprintf(out, sizeof out, "query %d of %d takes %s", wanted.index, wanted.total,
                          repeated);
            break;
    }
}

bool isSign(char c) { return c == '+' || c == '-'; }

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether any read comes after the one for `wanted` when it finds no number: none after the
// query count (it is then 0) or the last tolerance.
bool readsFollow(const Wanted& wanted) {
    switch (wanted.kind) {
        case Wanted::Kind::lengthOfSequence:
        case Wanted::Kind::value:
            return true;
        case Wanted::Kind::countOfQueries:
            return false;
        case Wanted::Kind::toleranceOfQuery:
            return wanted.index < wanted.total;
    }
    return false;
}

}  // namespace

bool ReadingWarning::noteMissing(const NumberReader& input, ReadOutcome outcome,
                                 const Wanted& wanted) {
    if (given_) {
        return false;
    }
    given_ = true;
    const std::uint64_t at = input.consumed();
    char what[kPhrase];
    char meaning[kPhrase];
    if (outcome == ReadOutcome::end) {
        meaningOfStop(wanted, meaning);
        switch (wanted.kind) {
            case Wanted::Kind::value:
            case Wanted::Kind::toleranceOfQuery:
                std::snprintf(what, sizeof what, "input ends after %d of %d %s", wanted.index - 1,
                              wanted.total,
                              wanted.kind == Wanted::Kind::value ? "values" : "tolerances");
                break;
            default: {
                char name[kName];
                nameWanted(wanted, name);
                std::snprintf(what, sizeof what, "input ends before %s", name);
            }
        }
        format(at, what, meaning);
        return true;
    }
    // A read stops on the character that cannot start a number, or just after a sign taken
    // without a digit. A number read before always ends in a digit, so a sign just before
    // where this read stopped was taken by it.
    char before = 0;
    const bool signTaken = at > 0 && locator_.bytesAt(at - 1, &before, 1) == 1 && isSign(before);
    if (signTaken) {
        // What follows the sign stays for the next read: white space or another sign lets it
        // go on; anything else, or the end of the input, stops it and every read after it.
        // Past white space and signs, what comes first decides alike: a number, or the end
        // (white space to the end of the input) or a character no number starts with.
        char after = 0;
        const bool nextGoesOn = locator_.bytesAt(at, &after, 1) == 1 &&
                                (isWhiteSpace(after) || isSign(after)) && !readingEndsAfter(at);
        if (nextGoesOn || !readsFollow(wanted)) {
            meaningOfOne(wanted, meaning);
        } else {
            meaningOfStop(wanted, meaning);
        }
        std::snprintf(what, sizeof what, "'%c' has no digit after it", before);
        format(at - 1, what, meaning);
        return true;
    }
    char byte[kName];
    describeByte(at, byte);
    char name[kName];
    nameWanted(wanted, name);
    meaningOfStop(wanted, meaning);
    std::snprintf(what, sizeof what, "%s cannot start %s", byte, name);
    format(at, what, meaning);
    return true;
}

bool ReadingWarning::readingEndsAfter(std::uint64_t at) const {
    // The reads after a sign taken without a digit, from the byte after it: each skips white
    // space, then takes a number, or a sign and fails when no digit follows it. A file is
    // read on in blocks; a pipe a byte at a time, so as to wait on it for no more than needed.
    char bytes[256];
    const std::size_t block = locator_.regularFile() ? sizeof bytes : 1;
    for (;;) {
        const std::size_t got = locator_.bytesAt(at, bytes, block);
        for (std::size_t i = 0; i < got; ++i) {
            const char c = bytes[i];
            if (c >= '0' && c <= '9') {
                return false;  // a number: the reading goes on
            }
            if (!isSign(c) && !isWhiteSpace(c)) {
                return true;  // no number starts here: every read stops on it
            }
        }
        at += got;
        if (got < block) {
            // The end of the input, or past what a pipe is read ahead for.
            return locator_.endsAt(at);
        }
    }
}

bool ReadingWarning::noteRest(std::uint64_t consumed, bool queriesAsked) {
    if (given_) {
        return false;
    }
    const std::int64_t found = locator_.findNonSpace(consumed);
    if (found < 0) {
        return false;
    }
    given_ = true;
    const auto at = static_cast<std::uint64_t>(found);
    char byte[kName];
    describeByte(at, byte);
    char what[kPhrase];
    std::snprintf(what, sizeof what, "%s after %s", byte,
                  queriesAsked ? "the last tolerance" : "the query count");
    format(at, what, "the rest of the input is not read");
    return true;
}

void ReadingWarning::format(std::uint64_t offset, const char* what, const char* meaning) {
    const TextPosition position = locator_.locate(offset);
    // Built whole, never cut: a long file name must not take the place or the meaning off.
    text_ = "stable_stretch: ";
    text_ += label_;
    if (position.line != 0) {
        text_ += ':' + std::to_string(position.line) + ':' + std::to_string(position.column);
    }
    if (strict_) {
        text_ += ": ";
        text_ += what;
        text_ += '\n';
        return;
    }
    text_ += ": warning: ";
    text_ += what;
    text_ += "; ";
    text_ += meaning;
    text_ += '\n';
}

void ReadingWarning::describeByte(std::uint64_t offset, char (&out)[kNameSize]) const {
    char raw[3] = {};
    std::size_t got = locator_.bytesAt(offset, raw, 1);
    // The rest of a byte-order mark only when its first byte is there: a pipe is then read
    // past the byte the reading stopped on, if it must be.
    if (got == 1 && static_cast<unsigned char>(raw[0]) == 0xEF) {
        got = locator_.bytesAt(offset, raw, sizeof raw);
    }
    if (got == 3 && std::string_view(raw, 3) == "\xEF\xBB\xBF") {
        std::snprintf(out, sizeof out, "a UTF-8 byte-order mark");
    } else if (got == 0) {
        std::snprintf(out, sizeof out, "a character");
    } else if (raw[0] == '\'') {
        std::snprintf(out, sizeof out, "'\\''");
    } else {
        // Escaped as the file names of messages are.
        std::snprintf(out, sizeof out, "'%s'", quoteForMessage({raw, 1}).c_str());
    }
}

}  // namespace stable_stretch
