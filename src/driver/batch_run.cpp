/*
 * Holds the state that every part of one batch run shares and the reports for a read that goes
 * wrong. readGoesOn sorts each read outcome. A number goes on. A missing number first asks
 * stopIsTheInputs whether a mapped file really ended there, then warns once through warnMissing. A
 * failed source is reported by its errno. A number out of range is reported as the input wrote it,
 * with where it stood. Each report takes the progress line off before writing to standard error.
 */
#include "driver/batch_run.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/batch_io.hpp"
#include "driver/memory_message.hpp"

namespace stable_stretch::batch {

namespace {

constexpr const char* kProgramName = "stable_stretch";

char answerBuffer[LineWriter::kBufferSize];

// The out-of-range number as the input wrote it, cut short when very long.
void describeWritten(const NumberReader& input, char (&phrase)[kPhraseSize]) {
    const std::string_view text = input.text();
    // A length beyond the kept text means only a prefix was kept: a number written with 500
    // characters prints that prefix, "...", and "(500 characters)".
    if (input.textLength() > text.size()) {
        std::snprintf(phrase, sizeof phrase, "%.*s... (%llu characters)",
                      static_cast<int>(text.size()), text.data(),
                      static_cast<unsigned long long>(input.textLength()));
    } else {
        std::snprintf(phrase, sizeof phrase, "%.*s", static_cast<int>(text.size()), text.data());
    }
}

// Says on standard error what a number missing here means, if nothing was said before;
// false when that is an error (--strict), which stops the run.
[[gnu::cold]] bool warnMissing(ReadingWarning& warning, const NumberReader& input,
                               ReadOutcome outcome, const Wanted& wanted) {
    if (warning.noteMissing(input, outcome, wanted)) {
        progress.clear();
        const std::string_view line = warning.text();
        std::fwrite(line.data(), 1, line.size(), stderr);
        // Under --strict the progress line stays off, since the run ends with this message.
        if (strictRun) {
            return false;
        }
        progress.resume();
    }
    return true;
}

}  // namespace

const char* inputLabel = "e.in";
ProgressLine progress;
// constinit sets the writer up before any dynamic initialization, so no code can reach it
// unconstructed.
constinit LineWriter answerLines{STDOUT_FILENO, answerBuffer};
const MappedInput* mappedInput = nullptr;
int runThreads = 1;
bool strictRun = false;
RunTeam* runTeam = nullptr;

void reportFileError(const char* fileName, int error) {
    progress.clear();
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, fileName, std::strerror(error));
}

void refuseForMemory(std::int64_t length, int error) {
    progress.clear();
    reportNoMemory(inputLabel, length, error);
}

[[gnu::cold]] bool stopIsTheInputs(const NumberReader& input, bool lineBefore) {
    // Without a mapped input there is no file to ask, and the stop stands as the reader saw it.
    if (mappedInput == nullptr) {
        return true;
    }
    const MappedInput::Verdict verdict = mappedInput->verify(input.consumed());
    if (verdict.fault == MappedInput::Fault::none) {
        return true;
    }
    if (lineBefore && verdict.cutNumber) {
        answerLines.withdrawLast();
    }
    // Only an unreadable file carries a system error; a shrunk or changed file gets its own
    // wording.
    if (verdict.fault == MappedInput::Fault::unreadable) {
        reportFileError(inputLabel, verdict.error);
    } else {
        progress.clear();
        std::fprintf(stderr, "%s: %s: file %s while it was read\n", kProgramName, inputLabel,
                     verdict.fault == MappedInput::Fault::shrank ? "shrank" : "changed");
    }
    return false;
}

void describePlace(Place where, char (&phrase)[kPhraseSize]) {
    // kNoPlace, used for the counts, leaves the phrase empty, so nothing follows the number in the
    // message.
    if (where.words == nullptr) {
        phrase[0] = '\0';
    } else {
        std::snprintf(phrase, sizeof phrase, "%s%d", where.words, where.place);
    }
}

void reportOutside(const char* what, const char* number, const char* where, const char* limit) {
    progress.clear();
    std::fprintf(stderr, "%s: %s: %s %s%s is outside %s\n", kProgramName, inputLabel, what, number,
                 where, limit);
}

bool readGoesOn(ReadOutcome outcome, const NumberReader& input, ReadingWarning& warning,
                const Wanted& wanted, const char* what, Place where, const char* limit) {
    switch (outcome) {
        case ReadOutcome::number:
            return true;
        case ReadOutcome::noNumber:
        case ReadOutcome::end:
            // After a tolerance, the line of the one before is the last line written.
            if (!stopIsTheInputs(
                    input, wanted.kind == Wanted::Kind::toleranceOfQuery && wanted.index > 1)) {
                return false;
            }
            return warnMissing(warning, input, outcome, wanted);
        case ReadOutcome::error:
            reportFileError(inputLabel, input.error());
            return false;
        case ReadOutcome::outOfRange: {
            // An out-of-range number never withdraws a line, since false is passed here.
            if (!stopIsTheInputs(input, false)) {
                return false;
            }
            char number[kPhraseSize];
            describeWritten(input, number);
            char phrase[kPhraseSize];
            describePlace(where, phrase);
            reportOutside(what, number, phrase, limit);
            return false;
        }
    }
    // Reached only for a value outside the enumerators, which stops the read.
    return false;
}

[[gnu::cold]] [[gnu::noinline]] bool toleranceGoesOn(ReadOutcome outcome, const NumberReader& input,
                                                     ReadingWarning& warning, std::int32_t j) {
    // Query j is named 1-based, so j = 2 gives " of query 3"; Wanted also carries the query count
    // and the last tolerance read.
    return readGoesOn(outcome, input, warning,
                      Wanted{Wanted::Kind::toleranceOfQuery, j + 1, queryCount, tolerance},
                      "tolerance", Place{" of query ", j + 1}, kInt32Range);
}

}  // namespace stable_stretch::batch
