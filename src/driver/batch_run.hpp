#pragma once
// What the parts of one batch run share: the input's name as messages give it, the progress
// line, the answer lines and the mapped input; and the reports of a read that goes wrong.

#include <cstddef>
#include <cstdint>

#include "driver/line_writer.hpp"
#include "driver/progress_line.hpp"
#include "driver/reading_warning.hpp"
#include "processor/run_team.hpp"
#include "reader/mapped_input.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch::batch {

// The input as messages name it: as the user gave it, escaped, or "standard input".
extern const char* inputLabel;
// On a terminal, how far the queries have got; taken off before any message.
extern ProgressLine progress;
// The answer lines, to standard output, which is bound to the output file.
extern LineWriter answerLines;
// The input file mapped where it lies, while it is read that way; else nullptr.
extern const MappedInput* mappedInput;
// Threads a run may use (setThreads); 1 reads and answers as one thread always did.
extern int runThreads;
// Whether a warning about the input is an error that stops the run (--strict).
extern bool strictRun;
// The team of the run being answered, lent to the reading and the queries; else nullptr.
extern RunTeam* runTeam;

// The band of sequence values (kLowestValue to kHighestValue), as messages give it.
inline constexpr const char* kValueBand = "the band [-1000000000, 1000000000]";
inline constexpr const char* kInt32Range = "the 32-bit range [-2147483648, 2147483647]";
// Queries between two releases of the tolerances' text already read (at most some 200 KB).
inline constexpr std::int32_t kReleaseEvery = 16384;

// "stable_stretch: FILE: REASON" for the system's `error`, after the progress line is off.
void reportFileError(const char* fileName, int error);

// Says that the tables for a sequence of `length` values cannot be had, and how much they
// need, with the system's reason.
void refuseForMemory(std::int64_t length, int error);

// Whether the byte the reader stopped on is the input's own: a mapped file cut short or
// failing under the reader shows zeros there, and the file is asked before the stop counts.
// When it is not, says why and, if `lineBefore` and the number before the stop ran up to it,
// takes back that number's answer line, still in the buffer.
bool stopIsTheInputs(const NumberReader& input, bool lineBefore);

// A message line names what was read and the number; this is room for the number as
// written, cut short, and for where it stood.
inline constexpr std::size_t kPhraseSize = NumberReader::kKeptText + 48;

// Where a number stood, as a message gives it after the number: `words` and the 1-based
// `place` (" of query 3"), or nothing for a count. Formatted only for a message, never for
// a read that goes on.
struct Place {
    const char* words;
    std::int32_t place;
};
inline constexpr Place kNoPlace{nullptr, 0};

void describePlace(Place where, char (&phrase)[kPhraseSize]);

// "stable_stretch: INPUT: WHAT NUMBER WHERE is outside LIMIT".
void reportOutside(const char* what, const char* number, const char* where, const char* limit);

// Reports a read that cannot go on, a failed source or a number out of the 32-bit range,
// and returns false; returns true for a number or no number here, which go on (the first
// number missing is warned about). `limit` is the range the number broke.
bool readGoesOn(ReadOutcome outcome, const NumberReader& input, ReadingWarning& warning,
                const Wanted& wanted, const char* what, Place where, const char* limit);

// readGoesOn for the tolerance of 0-based query `j`, out of the loops over the queries,
// which pay only for the test that sends a read here.
bool toleranceGoesOn(ReadOutcome outcome, const NumberReader& input, ReadingWarning& warning,
                     std::int32_t j);

}  // namespace stable_stretch::batch
