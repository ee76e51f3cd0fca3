#pragma once
// Batch driver: reads the sequence and the tolerances from the input ("e.in" in the current
// directory unless named) and writes one "first last" answer line per tolerance to the output.

#include <cstdint>

#include "driver/input_locator.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch {

extern std::int32_t queryCount;
// Program-wide on purpose: a query whose tolerance cannot be read reuses the last one read.
extern std::int32_t tolerance;

// Runs the whole batch from `inputName` to `outputName` ("-" for standard input or output)
// and returns the exit status: 0 on success, warnings about the input included; 1 when a
// file cannot be opened, read or written, the output is the input itself, or the input
// holds a number the program refuses (each reported on standard error).
int runBatch(const char* inputName = "e.in", const char* outputName = "e.out");

// Threads the runs from here on may use, 1 or more; 1, the default, reads and answers as one
// thread. The answers, messages and exit status are the same whatever the count.
void setThreads(int threads);
[[nodiscard]] int threadsToUse();

// Whether the runs from here on take every warning about the input as an error (--strict):
// the same message without "warning:" and what it would have meant, the run stopped there
// with the lines before it, exit status 1. An empty series is then an error too.
void setStrict(bool strict);
[[nodiscard]] bool strictRuns();

// What went wrong while answering; all clear for a run that succeeded.
struct AnswerFailures {
    bool input = false;   // the input failed or was refused; already reported
    int outputError = 0;  // errno of the failed write of an answer line; not yet reported
};

// The part of the run after the files are bound: reads every number from `input`, checks
// it, and writes one answer line per query to standard output. Stops at the first number
// it refuses or cannot read, after one line on standard error. `input` reads through
// `locator`, which places the one warning a run may give about missing numbers.
AnswerFailures answerQueries(NumberReader& input, const InputLocator& locator);

// Writes out the answer lines answerQueries left in its buffer; false, with errno set, when
// the write fails. runBatch does this before it closes the output.
bool flushAnswerLines();

}  // namespace stable_stretch
