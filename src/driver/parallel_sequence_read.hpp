#pragma once
// The sequence of a large mapped input read by all threads at once: pieces cut at white space
// read into buffers, placed by the counts' prefix sums; a copy of 4 bytes a value, no re-read.

#include <cstdint>

#include "processor/run_team.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch {

// Reads the sequence's values on the threads of `team` from where `input` stands, when it reads
// a mapped file with much text left and many values wanted, into `sequence` from index 0 (at
// most sequenceLength values and the table's capacity). Returns how many it stored, with
// `input` moved just after the last of them: where the one-thread reader goes on as if it
// had read them itself. A piece that holds anything but white space and numbers within the
// band, whose bytes cannot be read, or that the text ends in, stops it at that piece's start
// (or after the last value wanted, if that comes first), leaving the rest to that reader.
// Returns 0, `input` where it stood, when it does not run.
std::int32_t readSequenceInParallel(NumberReader& input, RunTeam& team);

// How the text is cut: from `least` bytes of mapped text left on, in pieces of `piece` bytes,
// each cut moved to the next white-space byte at most `scan` bytes on (else the piece before
// is left to the one-thread reader). For tests, which cut small texts into many pieces.
struct ParallelReadSizes {
    std::uint64_t least;
    std::uint64_t piece;
    std::uint64_t scan;
};
[[nodiscard]] ParallelReadSizes parallelReadSizes();
void setParallelReadSizes(const ParallelReadSizes& sizes);
// The values the last call stored, for tests that must know the text was read so.
[[nodiscard]] std::int64_t valuesReadInParallel();

}  // namespace stable_stretch
