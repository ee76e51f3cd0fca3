#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "driver/batch_io.hpp"
#include "driver/command_line.hpp"
#include "driver/message_text.hpp"
#include "driver/parallel_sequence_read.hpp"
#include "driver/series_run.hpp"
#include "processor/work_team.hpp"

namespace {

constexpr const char* kHelp =
    "Usage: stable_stretch [-T N] [--strict] -t TOL [-t TOL]... [INPUT [OUTPUT]]\n"
    "  or:  stable_stretch [-T N] [--strict] [INPUT [OUTPUT]]\n"
    "  or:  stable_stretch --help | --version\n"
    "For each tolerance, write the first and last position of the leftmost longest\n"
    "stretch of a series whose largest minus smallest value is at most that\n"
    "tolerance.\n"
    "\n"
    "With -t, INPUT is the series alone: decimal numbers such as 21.37, -0.5 or 7,\n"
    "separated by white space, in order; any other word in it is an error. INPUT and\n"
    "OUTPUT default to standard input and standard output, and OUTPUT gets one line\n"
    "\"first last\" per -t, in the order given, positions counted from 1:\n"
    "  cut -d, -f2 temps.csv | stable_stretch -t 0.5 -t 1\n"
    "\n"
    "Without -t, INPUT (e.in unless named) holds whole numbers: the sequence length\n"
    "n (any the memory holds, at 28 bytes a value), the n values (each from\n"
    "-1000000000 to 1000000000), then the query count q and q tolerances; OUTPUT\n"
    "(e.out unless named) gets one line per query. '-' means standard input or\n"
    "standard output, and '--' ends the options.\n"
    "\n"
    "  -t, --tolerance=TOL  answer for the tolerance TOL, a decimal; may be repeated\n"
    "  -T, --threads=N      use at most N threads; 0, the default, is one for each\n"
    "                       processor\n"
    "      --strict         take a warning about the input as an error: stop there,\n"
    "                       keeping the lines before it, and exit with 1; an empty\n"
    "                       series is an error too\n"
    "      --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  success, warnings about the input included (unless --strict)\n"
    " 1  a file could not be read or written, or a number or word was refused\n"
    " 2  a usage error\n"
    "\n"
    "Full documentation: man stable_stretch\n";

constexpr const char* kVersion = "stable_stretch " STABLE_STRETCH_VERSION "\n";

// Writes `text` to standard output; a failed write is reported, as for any other file.
int printText(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "stable_stretch: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int refuseUsage(const stable_stretch::CommandLine& line) {
    using stable_stretch::UsageProblem;
    const char* format = "";
    switch (line.problem) {
        case UsageProblem::unknownLongOption:
            format = "stable_stretch: unrecognized option '%s'\n";
            break;
        case UsageProblem::ambiguousLongOption:
            // The options it could be, as getopt_long lists them.
            format =
                "stable_stretch: option '%s' is ambiguous; possibilities: '--tolerance' "
                "'--threads'\n";
            break;
        case UsageProblem::unknownShortOption:
            format = "stable_stretch: invalid option -- '%s'\n";
            break;
        case UsageProblem::optionTakesNoValue:
            format = "stable_stretch: option '%s' doesn't allow an argument\n";
            break;
        case UsageProblem::extraOperand:
            format = "stable_stretch: extra operand '%s'\n";
            break;
        case UsageProblem::shortOptionNeedsValue:
            format = "stable_stretch: option requires an argument -- '%s'\n";
            break;
        case UsageProblem::longOptionNeedsValue:
            format = "stable_stretch: option '--%s' requires an argument\n";
            break;
        case UsageProblem::invalidTolerance:
            format = "stable_stretch: invalid tolerance '%s'\n";
            break;
        case UsageProblem::invalidThreadCount:
            format = "stable_stretch: invalid thread count '%s'\n";
            break;
        case UsageProblem::none:
            break;
    }
    // Escaped, so that the message stays one line whatever the argument holds.
    const std::string offender = stable_stretch::quoteForMessage(
        {line.offender, static_cast<std::size_t>(line.offenderLength)});
    std::fprintf(stderr, format, offender.c_str());
    std::fputs("Try 'stable_stretch --help' for more information.\n", stderr);
    return 2;
}

// STABLE_STRETCH_PARALLEL_READ_FROM: the bytes of e.in text from which the sequence is read on
// every thread, in place of the measured default; for the tests, which try that reading on
// small files, and for machines where it pays sooner or later.
void takeParallelReadFrom() {
    const char* const setting = std::getenv("STABLE_STRETCH_PARALLEL_READ_FROM");
    if (setting == nullptr || *setting == '\0') {
        return;
    }
    std::uint64_t bytes = 0;
    for (const char* at = setting; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9' || bytes > (std::uint64_t{1} << 50U)) {
            return;  // not a count of bytes: the default holds
        }
        bytes = bytes * 10 + static_cast<std::uint64_t>(*at - '0');
    }
    stable_stretch::ParallelReadSizes sizes = stable_stretch::parallelReadSizes();
    sizes.least = bytes;
    stable_stretch::setParallelReadSizes(sizes);
}

}  // namespace

int main(int argc, char** argv) {
    // Messages go out a line at a time, as before; but a line-buffered stream is formatted in
    // place, where an unbuffered one takes a buffer of 8 KiB on the stack for every message,
    // more than a small stack (ulimit -s) holds with the run's own frames.
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    // Room for every argument to be a tolerance.
    std::vector<const char*> tolerances(arguments.size());
    const stable_stretch::CommandLine line = stable_stretch::parseCommandLine(
        arguments.empty() ? arguments : arguments.subspan(1), tolerances);
    switch (line.request) {
        case stable_stretch::Request::help:
            return printText(kHelp);
        case stable_stretch::Request::version:
            return printText(kVersion);
        case stable_stretch::Request::usageError:
            return refuseUsage(line);
        case stable_stretch::Request::run:
            break;
    }
    // Past a file-size limit a write then fails with EFBIG and is reported like any other,
    // instead of the signal ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    stable_stretch::setThreads(line.threads > 0 ? line.threads
                                                : stable_stretch::availableProcessors());
    stable_stretch::setStrict(line.strict);
    takeParallelReadFrom();
    try {
        if (line.toleranceCount > 0) {
            return stable_stretch::runSeries(
                line.input, line.output,
                std::span(tolerances).first(static_cast<std::size_t>(line.toleranceCount)));
        }
        return stable_stretch::runBatch(line.input, line.output);
    } catch (const std::bad_alloc&) {
        // The last resort, as GNU tools say it: every large table is asked for and refused
        // with what it needs, and what threads need is done without, so only a small
        // allocation of the run's own thread under a limit lands here.
        std::fputs("stable_stretch: memory exhausted\n", stderr);
        return 1;
    }
}
