#pragma once
// Command line read as the GNU tools read theirs: options anywhere before "--", long options
// by any unambiguous prefix; one pass over the arguments, nothing allocated.

#include <cstdint>
#include <span>

namespace stable_stretch {

// What the command line asks for.
enum class Request : std::uint8_t {
    run,        // answer the queries of `input` into `output`
    help,       // print the usage text
    version,    // print the version
    usageError  // `problem` and `offender` say what is wrong
};

// Why a command line was refused.
enum class UsageProblem : std::uint8_t {
    none,
    unknownLongOption,      // "--frobnicate"
    ambiguousLongOption,    // "--t": the prefix of more than one option
    unknownShortOption,     // "-x": offender points at the letter
    optionTakesNoValue,     // "--help=yes": offender is the option's name, up to the '='
    extraOperand,           // a third operand
    shortOptionNeedsValue,  // "-t" last: offender points at the letter
    longOptionNeedsValue,   // "--tol" last: offender is the option's whole name, no dashes
    invalidTolerance,       // "-t abc": offender is the value
    invalidThreadCount,     // "-T x": offender is the value
};

struct CommandLine {
    Request request = Request::run;
    // The files as given; "-" is standard input or standard output.
    const char* input = "e.in";
    const char* output = "e.out";
    UsageProblem problem = UsageProblem::none;
    const char* offender = nullptr;
    int offenderLength = 0;  // characters of `offender` that the message shows
    // How many tolerances "-t TOL" and "--tolerance=TOL" gave; with any, the input is a
    // series alone, and `input` and `output` default to "-".
    int toleranceCount = 0;
    // "-T N", "--threads=N": at most N threads; 0, the default, is one per processor the
    // process may run on. Counts past kMostThreads are taken as kMostThreads.
    int threads = 0;
    // "--strict": every warning about the input is an error.
    bool strict = false;
};

inline constexpr int kMostThreads = 1024;

// Reads the arguments after the program's name. The first of "--help", "--version" and a
// refused option decides; operands count only when none of those is given. The tolerances'
// texts go, in order, to as many of `tolerances` as there is room for (as many as there are
// arguments always is), each checked to be a decimal as the series holds them.
CommandLine parseCommandLine(std::span<const char* const> arguments,
                             std::span<const char*> tolerances = {});

}  // namespace stable_stretch
