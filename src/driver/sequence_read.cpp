#include "driver/sequence_read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "driver/batch_run.hpp"
#include "driver/page_prefault.hpp"
#include "driver/parallel_sequence_read.hpp"
#include "window/min_max_stack.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::batch {

namespace {

static_assert(sizeof(int) == sizeof(std::int32_t), "\"%d\" must write 32-bit values");

// Room for the values first asked for: all of them when the input is a regular file that can
// hold them (a value takes a digit and a separator at least), else a first part, which
// doubles as it fills; so a length the input does not hold costs nothing for the rest.
constexpr std::int64_t kFirstRoom = std::int64_t{1} << 20U;
// Values prefaulted at a time, just before they are read.
constexpr std::int32_t kReadChunk = std::int32_t{1} << 20U;

bool makeRoom(std::int64_t values) {
    if (reserveSequence(values)) {
        return true;
    }
    refuseForMemory(sequenceLength, errno);
    return false;
}

}  // namespace

bool readSequence(NumberReader& input, ReadingWarning& warning, const InputLocator& locator) {
    const std::int64_t length = sequenceLength;
    const std::int64_t bytesLeft = locator.bytesFrom(input.consumed());
    const std::int64_t first = std::min(length, bytesLeft >= 0 ? bytesLeft / 2 + 1 : kFirstRoom);
    if (!makeRoom(first)) {
        return false;
    }
    std::uint64_t failedAt = ~std::uint64_t{0};  // where the last read that found no number ended
    // A large mapped file's values on every thread first, as far as they are regular.
    for (std::int32_t i = readSequenceInParallel(input, *runTeam); i < sequenceLength;) {
        if (i == sequenceCapacity() && !makeRoom(std::min(length, 2 * std::int64_t{i}))) {
            return false;
        }
        const auto chunk = static_cast<std::int32_t>(
            std::min({length, sequenceCapacity(), i + std::int64_t{kReadChunk}}) - i);
        // Mapped by one call: faulting its pages in one by one took a fifth of a full run.
        prefaultForWriting(sequence + i, static_cast<std::size_t>(chunk) * sizeof sequence[0]);
        // Values within the band go in bulk; the read that stops the bulk is handled here.
        ReadOutcome outcome = ReadOutcome::number;
        const std::int32_t stored =
            input.readMany(sequence + i, chunk, kLowestValue, kHighestValue, outcome);
        i += stored;
        if (stored == chunk) {
            continue;
        }
        // Positions count from 1, as in the answer lines. A value beyond 32 bits is beyond
        // the band too, and the band is what the user must keep to.
        const Place where{" at position ", i + 1};
        if (outcome == ReadOutcome::number) {
            if (!stopIsTheInputs(input, false)) {
                return false;
            }
            char number[kPhraseSize];
            std::snprintf(number, sizeof number, "%d", sequence[i]);
            char phrase[kPhraseSize];
            describePlace(where, phrase);
            reportOutside("value", number, phrase, kValueBand);
            return false;
        }
        if (!readGoesOn(outcome, input, warning, Wanted{Wanted::Kind::value, i + 1, sequenceLength},
                        "value", where, kValueBand)) {
            return false;
        }
        const std::uint64_t at = input.consumed();
        if (outcome == ReadOutcome::end || at == failedAt) {
            break;
        }
        failedAt = at;
        sequence[i] = 0;
        ++i;
    }
    return true;
}

}  // namespace stable_stretch::batch
