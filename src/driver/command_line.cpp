#include "driver/command_line.hpp"

#include <cstring>
#include <string_view>

#include "reader/decimal_scanner.hpp"

namespace stable_stretch {

namespace {

// What an option's value is for.
enum class Valued : std::uint8_t { none, tolerance, threads };

struct LongOption {
    std::string_view name;
    Request request;
    Valued valued = Valued::none;
    bool strict = false;
};

// --tolerance, --threads and --strict keep the request `run`.
constexpr LongOption kLongOptions[] = {{"help", Request::help},
                                       {"version", Request::version},
                                       {"tolerance", Request::run, Valued::tolerance},
                                       {"threads", Request::run, Valued::threads},
                                       {"strict", Request::run, Valued::none, true}};

// A whole number of 0 or more, digits only, taken at most `most`; -1 for anything else.
int threadCount(std::string_view text, int most) {
    if (text.empty()) {
        return -1;
    }
    long long count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        count = count * 10 + (c - '0');
        if (count > most) {
            count = most;  // a larger count asks for no more than the most there can be
        }
    }
    return static_cast<int>(count);
}

CommandLine refuse(UsageProblem problem, const char* offender, std::size_t length) {
    CommandLine line;
    line.request = Request::usageError;
    line.problem = problem;
    line.offender = offender;
    line.offenderLength = static_cast<int>(length < 1024 ? length : 1024);
    return line;
}

// "--name" or "--name=value", `text` being what follows the dashes. Any prefix of one
// option's name names it, as getopt_long allows. An option that takes a value and has no
// '=' takes `next` (nullptr: there is none); `value` is set to it, `valued` to what it is for.
CommandLine longOption(const char* argument, const char* next, const char*& value, Valued& valued) {
    const std::string_view text(argument + 2);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const LongOption* found = nullptr;
    int matches = 0;
    for (const LongOption& option : kLongOptions) {
        if (!name.empty() && option.name.starts_with(name)) {
            found = &option;
            ++matches;
        }
    }
    // An unknown option is named whole, as getopt_long does; an ambiguous one by its name.
    if (matches == 0) {
        return refuse(UsageProblem::unknownLongOption, argument, std::strlen(argument));
    }
    if (matches > 1) {
        return refuse(UsageProblem::ambiguousLongOption, argument, 2 + name.size());
    }
    valued = found->valued;
    if (found->valued != Valued::none) {
        if (equals != std::string_view::npos) {
            value = argument + 2 + equals + 1;
        } else if (next != nullptr) {
            value = next;
        } else {
            // Named whole, however shortened.
            return refuse(UsageProblem::longOptionNeedsValue, found->name.data(),
                          found->name.size());
        }
    } else if (equals != std::string_view::npos) {
        return refuse(UsageProblem::optionTakesNoValue, argument, 2 + equals);
    }
    CommandLine line;
    line.request = found->request;
    line.strict = found->strict;
    return line;
}

// Takes the value of -T/--threads into `threads`, or of -t/--tolerance as the next of
// `tolerances` (counted in `toleranceCount` beyond the room there is); a refusal for a value
// that is not one.
CommandLine takeValue(const char* value, Valued valued, int& threads,
                      std::span<const char*> tolerances, int& toleranceCount) {
    if (valued == Valued::threads) {
        threads = threadCount(value, kMostThreads);
        if (threads < 0) {
            return refuse(UsageProblem::invalidThreadCount, value, std::strlen(value));
        }
        return {};
    }
    if (!isDecimal(value)) {
        return refuse(UsageProblem::invalidTolerance, value, std::strlen(value));
    }
    if (static_cast<std::size_t>(toleranceCount) < tolerances.size()) {
        tolerances[static_cast<std::size_t>(toleranceCount)] = value;
    }
    ++toleranceCount;
    return {};
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments,
                             std::span<const char*> tolerances) {
    const char* operands[2] = {nullptr, nullptr};
    const char* extra = nullptr;
    int operandCount = 0;
    int toleranceCount = 0;
    int threads = 0;
    bool strict = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != nullptr; ++i) {
        const char* const argument = arguments[i];
        const char* const next = i + 1 < arguments.size() ? arguments[i + 1] : nullptr;
        const std::string_view word(argument);
        const bool looksLikeOption = !optionsEnded && word.size() >= 2 && word[0] == '-';
        // The value of -t, --tolerance, -T or --threads: the rest of the word, or the next
        // argument, as getopt takes it (so that "-t -0.5" is a negative tolerance).
        const char* value = nullptr;
        Valued valued = Valued::none;
        if (looksLikeOption && word == "--") {
            optionsEnded = true;
        } else if (looksLikeOption && word[1] == '-') {
            const CommandLine line = longOption(argument, next, value, valued);
            if (line.request != Request::run || line.problem != UsageProblem::none) {
                return line;
            }
            strict = strict || line.strict;
        } else if (looksLikeOption && (word[1] == 't' || word[1] == 'T')) {
            valued = word[1] == 't' ? Valued::tolerance : Valued::threads;
            value = word.size() > 2 ? argument + 2 : next;
            if (value == nullptr) {
                return refuse(UsageProblem::shortOptionNeedsValue, argument + 1, 1);
            }
        } else if (looksLikeOption) {
            // The first letter that is no option is the one named.
            return refuse(UsageProblem::unknownShortOption, argument + 1, 1);
        } else if (operandCount < 2) {
            operands[operandCount++] = argument;
        } else if (extra == nullptr) {
            extra = argument;
        }
        if (value != nullptr) {
            const CommandLine line = takeValue(value, valued, threads, tolerances, toleranceCount);
            if (line.problem != UsageProblem::none) {
                return line;
            }
            // A value in the next argument is that argument's whole use.
            i += value == next ? 1 : 0;
        }
    }
    if (extra != nullptr) {
        return refuse(UsageProblem::extraOperand, extra, std::strlen(extra));
    }
    CommandLine line;
    line.toleranceCount = toleranceCount;
    line.threads = threads;
    line.strict = strict;
    // A series run is a filter: standard input to standard output unless named.
    if (toleranceCount > 0) {
        line.input = "-";
        line.output = "-";
    }
    if (operands[0] != nullptr) {
        line.input = operands[0];
    }
    if (operands[1] != nullptr) {
        line.output = operands[1];
    }
    return line;
}

}  // namespace stable_stretch
