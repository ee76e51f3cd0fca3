#pragma once
// Series run: the series alone read from the input (standard input unless named) to its end,
// then one answer line per tolerance of the command line written to the output (standard
// output unless named); a refused input leaves the output as it was.

#include <span>

namespace stable_stretch {

// Runs the series of `inputName` against `tolerances` (decimal texts, in order) into
// `outputName` ("-" for standard input or output) and returns the exit status: 0 on success,
// an empty series' warning included; 1 when a file cannot be opened, read or written, the
// output is the input itself, or the input holds a word that is not a decimal or a value
// the program refuses (each reported on standard error, the output untouched).
int runSeries(const char* inputName, const char* outputName,
              std::span<const char* const> tolerances);

}  // namespace stable_stretch
