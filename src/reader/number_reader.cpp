#include "reader/number_reader.hpp"

#include <unistd.h>

#include <cerrno>

namespace stable_stretch {

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

bool mayBeginNumber(char c) {
    return isDigit(c) || c == '+' || c == '-' || c == ' ' ||
           static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Any magnitude above it is out of range for either sign, and ten times it plus a digit
// still fits: the value stops growing there, however long the digit run.
constexpr std::uint64_t kSaturated = 2147483648;

}  // namespace

// One byte at a time through refills, for the bytes near the end of a fill and for every
// token the word-at-a-time path leaves: no digit, or 16 digits or more.
ReadOutcome NumberReader::readSlow(std::int32_t& target) {
    int c = peek();
    while (c >= 0 && isWhiteSpace(static_cast<char>(c))) {
        ++next_;
        c = peek();
    }
    if (c == kEnded) {
        return ReadOutcome::end;
    }
    if (c == kFailed) {
        return ReadOutcome::error;
    }
    textLength_ = 0;
    bool negative = false;
    if (c == '+' || c == '-') {
        // The sign is taken even when no digit follows; the character after it stays.
        negative = c == '-';
        keep(c);
        ++next_;
        c = peek();
    }
    if (c == kFailed) {
        return ReadOutcome::error;
    }
    if (!isDigit(c)) {
        return ReadOutcome::noNumber;
    }
    std::uint64_t magnitude = 0;
    do {
        keep(c);
        if (magnitude <= kSaturated) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        }
        ++next_;
        c = peek();
    } while (isDigit(c));
    // Whether the number went on cannot be known: it is not taken as ended.
    if (c == kFailed) {
        return ReadOutcome::error;
    }
    if (magnitude > kInt32Max + static_cast<std::uint64_t>(negative)) {
        return ReadOutcome::outOfRange;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    target = static_cast<std::int32_t>(negative ? -value : value);
    return ReadOutcome::number;
}

std::int32_t NumberReader::readMany(std::int32_t* targets, std::int32_t count, std::int32_t lowest,
                                    std::int32_t highest, ReadOutcome& outcome) {
    if (!blockParseChosen_) {
        // The plain block parse is slower than reading one number at a time; it is there
        // for the tests, and for a processor without the vector instructions none is used.
        const BlockReader& active = activeBlockReader();
        useBlockParse(active.variant == BlockVariant::plain ? nullptr : active.parse);
    }
    std::int32_t stored = 0;
    while (stored < count) {
        // Whatever the block parse leaves (the fill's last bytes, a number that may go on
        // in the next fill, anything unusual) is read the careful way, one number, before
        // the block parse is tried again. It runs only where the bytes it reads around what
        // it parses may be read.
        // A byte that cannot begin a number stops every later read on it: a read of each
        // of many values then costs no block parse that would list nothing.
        const BlockRoom room = blockRoom();
        if (blockParse_ != nullptr && room.end != room.next && mayBeginNumber(*next_)) {
            const BlockParse parsed =
                blockParse_(next_, room.end, targets + stored, count - stored, lowest, highest);
            stored += parsed.stored;
            next_ = parsed.stop;
            if (stored == count) {
                break;
            }
        }
        std::int32_t& target = targets[stored];
        outcome = read(target);
        if (outcome != ReadOutcome::number || target < lowest || target > highest) {
            return stored;
        }
        ++stored;
    }
    outcome = ReadOutcome::number;
    return stored;
}

ReadOutcome NumberReader::flagOutOfRange(const char* first, const char* last) {
    textLength_ = 0;
    for (const char* at = first; at != last; ++at) {
        keep(static_cast<unsigned char>(*at));
    }
    return ReadOutcome::outOfRange;
}

int NumberReader::refill() {
    if (state_ != State::open) {
        return state_ == State::ended ? kEnded : kFailed;
    }
    for (;;) {
        // A copying source's bytes are the buffer's, all of which may be read.
        const LentBytes lent = lender_ != nullptr ? lender_(context_, buffer_, capacity_)
                                                  : copied(source_(context_, buffer_, capacity_));
        const std::ptrdiff_t got = lent.size;
        if (got > 0) {
            next_ = lent.data;
            end_ = lent.data + got;
            readableFrom_ = lent.data - lent.before;
            readableTo_ = end_ + lent.after;
            delivered_ += static_cast<std::uint64_t>(got);
            reportDelivered(delivered_);
            return static_cast<unsigned char>(*next_);
        }
        if (got == 0) {
            state_ = State::ended;
            return kEnded;
        }
        if (errno != EINTR) {
            // A source that fails without saying why still fails.
            error_ = errno != 0 ? errno : EIO;
            state_ = State::failed;
            return kFailed;
        }
    }
}

std::ptrdiff_t readFileDescriptor(void* context, char* buffer, std::size_t capacity) {
    return ::read(*static_cast<const int*>(context), buffer, capacity);
}

}  // namespace stable_stretch
