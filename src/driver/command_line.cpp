#include "driver/command_line.hpp"

#include <cstring>
#include <string_view>

namespace stable_stretch {

namespace {

struct LongOption {
    std::string_view name;
    Request request;
};

constexpr LongOption kLongOptions[] = {{"help", Request::help}, {"version", Request::version}};

CommandLine refuse(UsageProblem problem, const char* offender, std::size_t length) {
    CommandLine line;
    line.request = Request::usageError;
    line.problem = problem;
    line.offender = offender;
    line.offenderLength = static_cast<int>(length < 1024 ? length : 1024);
    return line;
}

// "--name" or "--name=value", `text` being what follows the dashes. Any prefix of one
// option's name names it, as getopt_long allows.
CommandLine longOption(const char* argument) {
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
    if (matches != 1) {
        return refuse(UsageProblem::unknownLongOption, argument, std::strlen(argument));
    }
    if (equals != std::string_view::npos) {
        return refuse(UsageProblem::optionTakesNoValue, argument, 2 + equals);
    }
    CommandLine line;
    line.request = found->request;
    return line;
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
    const char* operands[2] = {nullptr, nullptr};
    const char* extra = nullptr;
    int operandCount = 0;
    bool optionsEnded = false;
    for (const char* argument : arguments) {
        if (argument == nullptr) {
            break;
        }
        const std::string_view word(argument);
        const bool looksLikeOption = !optionsEnded && word.size() >= 2 && word[0] == '-';
        if (looksLikeOption && word == "--") {
            optionsEnded = true;
        } else if (looksLikeOption && word[1] == '-') {
            return longOption(argument);
        } else if (looksLikeOption) {
            // No short option is known; the first letter is the one named.
            return refuse(UsageProblem::unknownShortOption, argument + 1, 1);
        } else if (operandCount < 2) {
            operands[operandCount++] = argument;
        } else if (extra == nullptr) {
            extra = argument;
        }
    }
    if (extra != nullptr) {
        return refuse(UsageProblem::extraOperand, extra, std::strlen(extra));
    }
    CommandLine line;
    if (operands[0] != nullptr) {
        line.input = operands[0];
    }
    if (operands[1] != nullptr) {
        line.output = operands[1];
    }
    return line;
}

}  // namespace stable_stretch
