#pragma once
// The number reader against the C library's scanf("%d") on one byte stream: every read's
// result, stored value and position compared until both stop; O(length) reads.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/number_reader.hpp"

namespace stable_stretch::testing {

// Hands a string to a NumberReader in pieces, as read(2) might: at most `piece` bytes a
// call (0: as many as the buffer takes). Once `failAt` bytes are out, every call fails with
// EIO; every `interruptEvery`-th call (0: none) fails with EINTR first.
struct StringSource {
    std::string_view bytes;
    std::size_t piece = 0;
    std::size_t failAt = std::string_view::npos;
    int interruptEvery = 0;
    std::size_t at = 0;
    int calls = 0;

    static std::ptrdiff_t deliver(void* context, char* buffer, std::size_t capacity) {
        auto& source = *static_cast<StringSource*>(context);
        ++source.calls;
        if (source.interruptEvery > 0 && source.calls % source.interruptEvery == 0) {
            errno = EINTR;
            return -1;
        }
        if (source.at >= source.failAt) {
            errno = EIO;
            return -1;
        }
        std::size_t count = std::min(capacity, source.bytes.size() - source.at);
        if (source.piece > 0) {
            count = std::min(count, source.piece);
        }
        if (source.failAt != std::string_view::npos) {
            count = std::min(count, source.failAt - source.at);
        }
        source.bytes.copy(buffer, count, source.at);
        source.at += count;
        return static_cast<std::ptrdiff_t>(count);
    }
};

// Lends a string's bytes in pieces of the sizes in `pieces`, in turn, each in memory of its
// own that holds exactly `before` bytes before it and `after` after it and is freed at the
// next call (so that a read of the slack is caught by the sanitizers, and a read of an
// earlier piece too). The slack holds the string's bytes around the piece, or `junk`. Every
// `copyEvery`-th call (0: none) puts the piece in the reader's buffer instead.
struct StringLender {
    std::string_view text;
    std::vector<std::size_t> pieces;
    std::size_t before = 0;
    std::size_t after = 0;
    int junk = -1;  // -1: the string's own bytes where it has them, else this byte
    std::size_t copyEvery = 0;
    std::size_t at = 0;
    std::size_t calls = 0;
    std::vector<char> memory;

    static NumberReader::LentBytes lend(void* context, char* buffer, std::size_t capacity) {
        auto& self = *static_cast<StringLender*>(context);
        std::size_t size =
            std::min(self.pieces[self.calls % self.pieces.size()], self.text.size() - self.at);
        ++self.calls;
        std::vector<char> fresh;
        self.memory.swap(fresh);  // the last piece is gone
        if (size == 0) {
            return {nullptr, 0, 0, 0};
        }
        if (self.copyEvery != 0 && self.calls % self.copyEvery == 0) {
            size = std::min(size, capacity);
            self.text.copy(buffer, size, self.at);
            self.at += size;
            return {buffer, static_cast<std::ptrdiff_t>(size), 0, capacity - size};
        }
        self.memory.assign(self.before + size + self.after,
                           static_cast<char>(self.junk < 0 ? '#' : self.junk));
        for (std::size_t i = 0; i < self.memory.size(); ++i) {
            // The string's byte at this place, where it has one.
            const std::size_t from = self.at + i;
            if (from >= self.before && from - self.before < self.text.size() &&
                (self.junk < 0 || (i >= self.before && i < self.before + size))) {
                self.memory[i] = self.text[from - self.before];
            }
        }
        const char* const data = self.memory.data() + self.before;
        self.at += size;
        return {data, static_cast<std::ptrdiff_t>(size), self.before, self.after};
    }
};

// The stream with every byte that is not plain printable text escaped, cut to `limit`.
inline std::string visibleBytes(std::string_view bytes, std::size_t limit = 160) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    if (bytes.size() > limit) {
        shown += "...";
    }
    return shown;
}

// Whether sign-and-digits `token` names a signed 32-bit value, by its digits alone.
inline bool fitsIn32Bits(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) {
        token.remove_prefix(1);
    }
    while (token.size() > 1 && token.front() == '0') {
        token.remove_prefix(1);
    }
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    return token.size() < limit.size() || (token.size() == limit.size() && token <= limit);
}

inline const char* outcomeName(ReadOutcome outcome) {
    switch (outcome) {
        case ReadOutcome::number:
            return "number";
        case ReadOutcome::noNumber:
            return "no number";
        case ReadOutcome::end:
            return "end";
        case ReadOutcome::error:
            return "error";
        case ReadOutcome::outOfRange:
            return "out of range";
    }
    return "?";
}

// What one read() said.
struct Read {
    ReadOutcome outcome;
    std::int32_t value;
    std::uint64_t consumed;
    std::string text;  // an out-of-range number as kept, and its full length
    std::uint64_t textLength;
    bool operator==(const Read&) const = default;
};

inline std::string describe(const Read& read) {
    return std::string(outcomeName(read.outcome)) + " " + std::to_string(read.value) + " at " +
           std::to_string(read.consumed) + " \"" + visibleBytes(read.text) + "\" of " +
           std::to_string(read.textLength);
}

// Reads to the end, a failure, or the character every later read stops on; a read that
// stores nothing leaves `untouched` as its value.
inline std::vector<Read> readAll(NumberReader& reader, std::int32_t untouched = 123454321) {
    std::vector<Read> reads;
    for (;;) {
        std::int32_t value = untouched;
        const ReadOutcome outcome = reader.read(value);
        const bool flagged = outcome == ReadOutcome::outOfRange;
        reads.push_back({outcome, value, reader.consumed(),
                         flagged ? std::string(reader.text()) : std::string(),
                         flagged ? reader.textLength() : 0});
        const bool stuck = outcome == ReadOutcome::noNumber && reads.size() > 1 &&
                           reads[reads.size() - 2].consumed == reader.consumed();
        if (outcome == ReadOutcome::end || outcome == ReadOutcome::error || stuck) {
            return reads;
        }
    }
}

// The bytes as a C stream for fscanf, open while this lives.
struct ScanfStream {
    std::vector<char> memory;
    std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, &std::fclose};

    explicit ScanfStream(std::string_view bytes) : memory(bytes.begin(), bytes.end()) {
        memory.push_back('\0');  // fmemopen needs a buffer even for an empty stream
        file.reset(fmemopen(memory.data(), bytes.size(), "r"));
    }
};

// One fscanf("%d") on `stream`, whose bytes are `bytes` (`empty`: no stream at all), and
// what the number reader must say of the same read.
struct ScanfRead {
    int converted;  // fscanf's result
    int value;      // what it stored, else `untouched`
    long before;    // where the read started
    long after;     // where it stopped
    ReadOutcome expected;
    std::string token;  // what it took, white space before it left out
};

inline ScanfRead scanfRead(FILE* stream, std::string_view bytes, bool empty, int untouched) {
    ScanfRead result{EOF, untouched, 0, 0, ReadOutcome::end, {}};
    if (empty) {
        return result;
    }
    result.before = std::ftell(stream);
    result.converted = std::fscanf(stream, "%d", &result.value);
    result.after = std::ftell(stream);
    result.token = bytes.substr(static_cast<std::size_t>(result.before),
                                static_cast<std::size_t>(result.after - result.before));
    result.token.erase(0, result.token.find_first_not_of(" \t\n\v\f\r"));
    if (result.converted == 0) {
        result.expected = ReadOutcome::noNumber;
    } else if (result.converted == 1) {
        result.expected =
            fitsIn32Bits(result.token) ? ReadOutcome::number : ReadOutcome::outOfRange;
    }
    return result;
}

// Reads `bytes` with a reader whose buffer holds `bufferSize` bytes, fed `piece` bytes at a
// time, and with fscanf over the same bytes, read for read, until scanf reports the end or
// stops on a character. Returns "" when they agree on everything scanf reads soundly (a
// number beyond 32 bits the reader need only flag), else the first disagreement.
inline std::string compareWithScanf(std::string_view bytes, std::size_t bufferSize,
                                    std::size_t piece) {
    constexpr std::int32_t kUntouched = 123454321;
    const ScanfStream stream(bytes);
    const bool empty = bytes.empty();
    if (!empty && stream.file == nullptr) {
        return "fmemopen failed";
    }
    std::vector<char> buffer(bufferSize);
    StringSource source{bytes, piece};
    NumberReader reader(buffer.data(), buffer.size(), &StringSource::deliver, &source);
    for (int read = 0;; ++read) {
        const auto [converted, theirs, before, after, expected, token] =
            scanfRead(stream.file.get(), bytes, empty, kUntouched);
        std::int32_t ours = kUntouched;
        const ReadOutcome outcome = reader.read(ours);

        const bool agree =
            outcome == expected && reader.consumed() == static_cast<std::uint64_t>(after) &&
            ours == (expected == ReadOutcome::number ? theirs : kUntouched) &&
            (expected != ReadOutcome::outOfRange ||
             (reader.text() == std::string_view(token).substr(0, NumberReader::kKeptText) &&
              reader.textLength() == token.size()));
        if (!agree) {
            return "read " + std::to_string(read) + " from byte " + std::to_string(before) +
                   " (buffer " + std::to_string(bufferSize) + ", piece " + std::to_string(piece) +
                   "): scanf returned " + std::to_string(converted) + " storing " +
                   std::to_string(theirs) + " and stopped at " + std::to_string(after) +
                   ", expecting " + outcomeName(expected) + "; the reader said " +
                   outcomeName(outcome) + " storing " + std::to_string(ours) + " and stopped at " +
                   std::to_string(reader.consumed()) + ", text \"" + visibleBytes(reader.text()) +
                   "\" of " + std::to_string(reader.textLength()) + "; stream \"" +
                   visibleBytes(bytes) + "\"";
        }
        if (converted == EOF || (converted == 0 && after == before)) {
            return "";
        }
    }
}

// How readMany is driven in compareManyWithScanf: the counts it is asked for, in turn, the
// band its values must keep to, and the block parse it uses (nullptr: none).
struct ManyReads {
    std::vector<std::int32_t> counts;
    std::int32_t lowest = -2147483647 - 1;
    std::int32_t highest = 2147483647;
    BlockParseFunction parse = nullptr;
    // Whether the bytes are lent (by a StringLender, in pieces of the buffer's size or
    // `piece`) instead of copied into the buffer, and the slack lent around each piece.
    bool lend = false;
    std::size_t lendBefore = 0;
    std::size_t lendAfter = 0;
};

// As compareWithScanf, with the reads made through readMany: each call must store what as
// many scanf calls store, each value within the band, stop at the first read that is not
// such a number with that read's outcome, and leave consumed() where scanf's stream stands.
inline std::string compareManyWithScanf(std::string_view bytes, std::size_t bufferSize,
                                        std::size_t piece, const ManyReads& how) {
    constexpr std::int32_t kUntouched = 123454321;
    const ScanfStream stream(bytes);
    const bool empty = bytes.empty();
    if (!empty && stream.file == nullptr) {
        return "fmemopen failed";
    }
    std::vector<char> buffer(bufferSize);
    StringSource source{bytes, piece};
    NumberReader reader(buffer.data(), buffer.size(), &StringSource::deliver, &source);
    StringLender lender;
    lender.text = bytes;
    lender.pieces = {piece != 0 ? piece : bufferSize};
    lender.before = how.lendBefore;
    lender.after = how.lendAfter;
    if (how.lend) {
        reader.lendFrom(&StringLender::lend, &lender);
    }
    reader.useBlockParse(how.parse);
    const auto describe = [&](int call, const std::string& what) {
        return "readMany call " + std::to_string(call) + " (buffer " + std::to_string(bufferSize) +
               ", piece " + std::to_string(piece) +
               (how.lend ? ", lent with " + std::to_string(how.lendBefore) + " and " +
                               std::to_string(how.lendAfter) + " bytes around"
                         : std::string()) +
               ", band " + std::to_string(how.lowest) + " to " + std::to_string(how.highest) +
               "): " + what + "; stream \"" + visibleBytes(bytes) + "\"";
    };
    for (int call = 0;; ++call) {
        const std::int32_t count = how.counts[static_cast<std::size_t>(call) % how.counts.size()];
        std::vector<std::int32_t> ours(static_cast<std::size_t>(count), kUntouched);
        ReadOutcome outcome = ReadOutcome::noNumber;
        const std::int32_t stored =
            reader.readMany(ours.data(), count, how.lowest, how.highest, outcome);
        if (stored < 0 || stored > count) {
            return describe(call, "stored " + std::to_string(stored));
        }
        for (std::int32_t i = 0; i <= stored && i < count; ++i) {
            const auto [converted, theirs, before, after, expected, token] =
                scanfRead(stream.file.get(), bytes, empty, kUntouched);
            const bool inBand =
                expected == ReadOutcome::number && theirs >= how.lowest && theirs <= how.highest;
            const std::string scanfSaid = "scanf returned " + std::to_string(converted) +
                                          " storing " + std::to_string(theirs) +
                                          " and stopped at " + std::to_string(after) + " (" +
                                          outcomeName(expected) + ")";
            const std::int32_t value = ours[static_cast<std::size_t>(i)];
            if (i < stored) {
                if (!inBand || value != theirs) {
                    return describe(call, "value " + std::to_string(i) + " stored as " +
                                              std::to_string(value) + ", " + scanfSaid);
                }
                continue;
            }
            // The read that stopped the call.
            const bool agree =
                !inBand && outcome == expected &&
                reader.consumed() == static_cast<std::uint64_t>(after) &&
                value == (expected == ReadOutcome::number ? theirs : kUntouched) &&
                (expected != ReadOutcome::outOfRange ||
                 (reader.text() == std::string_view(token).substr(0, NumberReader::kKeptText) &&
                  reader.textLength() == token.size()));
            if (!agree) {
                return describe(call, "stopped after " + std::to_string(stored) + " with " +
                                          outcomeName(outcome) + " storing " +
                                          std::to_string(value) + " at " +
                                          std::to_string(reader.consumed()) + ", " + scanfSaid);
            }
            if (converted == EOF || (converted == 0 && after == before)) {
                return "";
            }
        }
        if (stored == count) {
            if (outcome != ReadOutcome::number) {
                return describe(call, "all stored, outcome " + std::string(outcomeName(outcome)));
            }
            const long at = empty ? 0 : std::ftell(stream.file.get());
            if (reader.consumed() != static_cast<std::uint64_t>(at)) {
                return describe(call, "all stored, stopped at " +
                                          std::to_string(reader.consumed()) + ", scanf at " +
                                          std::to_string(at));
            }
        }
    }
}

}  // namespace stable_stretch::testing
