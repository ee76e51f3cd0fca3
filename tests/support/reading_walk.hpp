#pragma once
// The reads the program makes of an input, made again with the C library's fscanf("%d"):
// what each stores, which find no number, and where the first of those stops; a read stuck
// on a byte (or the end) is not made again, so O(input) whatever the counts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/scanf_comparison.hpp"

namespace stable_stretch::testing {

// What a read is for, as the program reads them: the length, the values, the query count,
// the tolerances.
enum class ReadFor : std::uint8_t { length, value, count, tolerance };

// The first read that found no number: the one the warning is about.
struct FailedRead {
    ReadFor kind;
    std::int32_t index;  // from 1, for a value or a tolerance
    std::int32_t total;  // of how many, for a value or a tolerance
    bool signTaken;      // it took a sign with no digit after it
    bool ended;          // it found the end of the input
    std::size_t offset;  // where the warning points: the sign, the byte it stopped on, the end
    std::int32_t toleranceBefore;     // the tolerance a missing one repeats
    std::uint64_t laterReads = 0;     // reads the program makes after it
    std::uint64_t laterFailures = 0;  // of which find no number
};

struct ReadingWalk {
    std::int32_t length = 0;
    std::vector<std::int32_t> values;      // as read, 0 where a read found no number
    std::int32_t queries = 0;              // the query count as read
    std::vector<std::int32_t> tolerances;  // of each query (only of the first kListed)
    bool refused = false;                  // a number was refused: the run stops on it
    bool unwalked = false;                 // a sequence too long to walk: nothing is known
    std::optional<FailedRead> failed;
    std::optional<std::size_t> trailing;  // the first byte not white space after the last
                                          // number needed, when no read failed

    static constexpr std::int32_t kListed = 1 << 16;
};

inline ReadingWalk walkReading(std::string_view bytes) {
    constexpr std::int32_t kUntouched = 0;
    // Longer sequences are not walked (`unwalked`): the walk holds every value.
    constexpr std::int32_t kLongestWalked = std::int32_t{1} << 24U;
    constexpr std::int32_t kBand = 1000000000;
    const ScanfStream stream(bytes);
    ReadingWalk walk;
    bool stuck = false;  // every later read finds no number at the same place
    long position = 0;
    // One read; false when the run stops on it (a refused number). `target` keeps its value
    // when no number is found.
    const auto read = [&](ReadFor kind, std::int32_t index, std::int32_t total,
                          std::int32_t& target) {
        if (walk.failed) {
            ++walk.failed->laterReads;
        }
        if (stuck) {
            ++walk.failed->laterFailures;
            return true;
        }
        const ScanfRead got = scanfRead(stream.file.get(), bytes, bytes.empty(), kUntouched);
        position = got.after;
        if (got.expected == ReadOutcome::outOfRange) {
            walk.refused = true;
            return false;
        }
        if (got.expected == ReadOutcome::number) {
            target = got.value;
            return true;
        }
        const bool sign = got.token == "+" || got.token == "-";
        const bool ended = got.expected == ReadOutcome::end;
        stuck = !sign;
        if (walk.failed) {
            ++walk.failed->laterFailures;
        } else {
            const std::size_t at = static_cast<std::size_t>(got.after) - (sign ? 1 : 0);
            walk.failed = FailedRead{kind,
                                     index,
                                     total,
                                     sign,
                                     ended && !sign,
                                     at,
                                     kind == ReadFor::tolerance ? target : 0};
        }
        return true;
    };
    // The reads left in a loop once they are stuck: each finds no number.
    const auto skip = [&](std::int64_t left) {
        walk.failed->laterReads += static_cast<std::uint64_t>(left);
        walk.failed->laterFailures += static_cast<std::uint64_t>(left);
    };

    if (!read(ReadFor::length, 0, 0, walk.length)) {
        walk.refused = true;
        return walk;
    }
    if (walk.length > kLongestWalked) {
        walk.unwalked = true;
        return walk;
    }
    walk.values.assign(static_cast<std::size_t>(std::max(walk.length, 0)), 0);
    for (std::int32_t i = 0; i < walk.length; ++i) {
        if (stuck) {
            skip(walk.length - i);
            break;
        }
        std::int32_t& value = walk.values[static_cast<std::size_t>(i)];
        if (!read(ReadFor::value, i + 1, walk.length, value) || value < -kBand || value > kBand) {
            walk.refused = true;
            return walk;
        }
    }
    if (!read(ReadFor::count, 0, 0, walk.queries)) {
        return walk;
    }
    std::int32_t tolerance = 0;
    for (std::int32_t j = 0; j < walk.queries; ++j) {
        if (stuck) {
            skip(walk.queries - j);
            walk.tolerances.resize(
                static_cast<std::size_t>(std::min(walk.queries, ReadingWalk::kListed)), tolerance);
            break;
        }
        // The tolerance a missing one repeats is the last one read.
        if (!read(ReadFor::tolerance, j + 1, walk.queries, tolerance)) {
            return walk;
        }
        if (j < ReadingWalk::kListed) {
            walk.tolerances.push_back(tolerance);
        }
    }
    if (!walk.failed) {
        const std::size_t rest =
            bytes.find_first_not_of(" \t\n\v\f\r", static_cast<std::size_t>(position));
        if (rest != std::string_view::npos) {
            walk.trailing = rest;
        }
    }
    return walk;
}

}  // namespace stable_stretch::testing
