#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "driver/batch_io.hpp"
#include "driver/command_line.hpp"
#include "driver/message_text.hpp"

namespace {

constexpr const char* kHelp =
    "Usage: stable_stretch [INPUT [OUTPUT]]\n"
    "For each tolerance in INPUT, write to OUTPUT the first and last position of the\n"
    "leftmost longest stretch of the sequence whose largest minus smallest value is at\n"
    "most that tolerance.\n"
    "\n"
    "INPUT defaults to e.in and OUTPUT to e.out, in the current directory; '-' means\n"
    "standard input or standard output, and '--' ends the options.\n"
    "\n"
    "INPUT holds whole decimal numbers separated by white space: the sequence length n\n"
    "(any, as far as the memory holds 28 bytes a value), the n values (each from\n"
    "-1000000000 to 1000000000), then the query count q and q tolerances. OUTPUT gets\n"
    "one line \"first last\" per query.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  success, warnings about the input included\n"
    " 1  a file could not be read or written, or a number was refused\n"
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
        case UsageProblem::unknownShortOption:
            format = "stable_stretch: invalid option -- '%s'\n";
            break;
        case UsageProblem::optionTakesNoValue:
            format = "stable_stretch: option '%s' doesn't allow an argument\n";
            break;
        case UsageProblem::extraOperand:
            format = "stable_stretch: extra operand '%s'\n";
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

}  // namespace

int main(int argc, char** argv) {
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    const stable_stretch::CommandLine line =
        stable_stretch::parseCommandLine(arguments.empty() ? arguments : arguments.subspan(1));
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
    return stable_stretch::runBatch(line.input, line.output);
}
