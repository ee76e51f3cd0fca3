#include "driver/batch_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/batch_run.hpp"
#include "driver/input_locator.hpp"
#include "driver/message_text.hpp"
#include "driver/output_binding.hpp"
#include "driver/output_place.hpp"
#include "driver/query_loops.hpp"
#include "driver/reading_warning.hpp"
#include "driver/sequence_read.hpp"
#include "driver/standard_descriptors.hpp"
#include "driver/termination_signals.hpp"
#include "reader/mapped_input.hpp"
#include "window/query_answers.hpp"
#include "window/query_batch.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

std::int32_t queryCount;
std::int32_t tolerance;

namespace {

// The run's shared state and reports (batch_run.hpp), and its parts.
using batch::answerInBatches;
using batch::answerLines;
using batch::answerOneByOne;
using batch::inputLabel;
using batch::kInt32Range;
using batch::kNoPlace;
using batch::mappedInput;
using batch::progress;
using batch::readGoesOn;
using batch::readSequence;
using batch::refuseForMemory;
using batch::reportFileError;
using batch::runThreads;
using batch::stopIsTheInputs;

// The files as messages name them: as the user gave them (escaped, so that a message stays
// one line), the standard streams by name; the input's label is the run's (batch_run.hpp).
std::string inputText;
std::string outputText;
const char* outputLabel = "e.out";

// The input is read through this one buffer, whatever its size.
constexpr std::size_t kInputBufferSize = std::size_t{64} * 1024;
char inputBuffer[kInputBufferSize];

bool isStandardStream(const char* name) { return name[0] == '-' && name[1] == '\0'; }

bool readCount(NumberReader& input, ReadingWarning& warning, std::int32_t& count, Wanted::Kind kind,
               const char* what) {
    return readGoesOn(input.read(count), input, warning, Wanted{kind}, what, kNoPlace, kInt32Range);
}

// Reads every number and answers every query; answerQueries takes the progress line off
// whichever way this returns.
AnswerFailures answerAll(NumberReader& input, const InputLocator& locator) {
    ReadingWarning warning(locator, inputLabel, batch::strictRun);
    AnswerFailures failures;
    failures.input = true;  // until every number needed has been read
    if (!readCount(input, warning, sequenceLength, Wanted::Kind::lengthOfSequence,
                   "sequence length")) {
        return failures;
    }
    if (sequenceLength > 0 && !readSequence(input, warning, locator)) {
        return failures;
    }
    // The sequence's text is not needed again: a mapped input holds none of it while the
    // queries fill the queue's tables.
    input.releaseRead();
    if (!readCount(input, warning, queryCount, Wanted::Kind::countOfQueries, "query count")) {
        return failures;
    }
    // The queue's tables, for a window as long as the sequence, before the first sweep.
    if (queryCount > 0 && sequenceLength > 0 && !reserveQueue(sequenceLength)) {
        refuseForMemory(sequenceLength, errno);
        return failures;
    }
    prepareAnswers();
    progress.tick(0, queryCount);
    const bool batched = runThreads > 1 && QueryBatches::pay(sequenceLength, queryCount);
    if (!(batched ? answerInBatches(input, locator, warning, failures)
                  : answerOneByOne(input, warning, failures))) {
        return failures;
    }
    // The last number needed ended on a byte that may not be the input's.
    if (!stopIsTheInputs(input, queryCount > 0)) {
        return failures;
    }
    // Nothing after the last number needed is read for the answers; but more than white
    // space there in a file is most likely a mistake worth a word, or an error (--strict).
    if (warning.noteRest(input.consumed(), queryCount > 0)) {
        progress.clear();
        const std::string_view line = warning.text();
        std::fwrite(line.data(), 1, line.size(), stderr);
        if (batch::strictRun) {
            return failures;
        }
        progress.resume();
    }
    failures.input = false;
    return failures;
}

}  // namespace

void setThreads(int threads) { runThreads = threads < 1 ? 1 : threads; }

void setStrict(bool strict) { batch::strictRun = strict; }

bool strictRuns() { return batch::strictRun; }

int threadsToUse() { return runThreads; }

AnswerFailures answerQueries(NumberReader& input, const InputLocator& locator) {
    RunTeam team(runThreads);
    batch::runTeam = &team;
    const AnswerFailures failures = answerAll(input, locator);
    batch::runTeam = nullptr;
    progress.clear();
    return failures;
}

bool flushAnswerLines() {
    if (answerLines.flush()) {
        return true;
    }
    errno = answerLines.error();
    return false;
}

int runBatch(const char* inputName, const char* outputName) {
    const auto runStart = std::chrono::steady_clock::now();
    const unsigned closedAtStart = keepStandardDescriptorsTaken();
    clearOnTermination(progress);
    const bool inputNamed = !isStandardStream(inputName);
    const bool outputNamed = !isStandardStream(outputName);
    inputText = quoteForMessage(inputName);
    outputText = quoteForMessage(outputName);
    inputLabel = inputNamed ? inputText.c_str() : "standard input";
    outputLabel = outputNamed ? outputText.c_str() : "standard output";
    int inputFd = inputNamed ? open(inputName, O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    // A "-" naming a descriptor that was closed at start names nothing.
    const int openInputError = inputNamed ? errno : EBADF;
    if (!inputNamed && (closedAtStart & (1U << STDIN_FILENO)) != 0) {
        inputFd = -1;
    }
    InputIdentity inputFile;
    if (!identifyInput(inputFd, inputName, inputNamed, FileLabels{inputLabel, outputLabel},
                       inputFile)) {
        return 1;
    }
    // The answer file is created or emptied whatever became of the input, so a stale one
    // never survives a failed run; it is not cut at opening, as it might be the input.
    int outputFd =
        outputNamed ? open(outputName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666) : STDOUT_FILENO;
    const int openOutputError = outputNamed ? errno : EBADF;
    if (!outputNamed && (closedAtStart & (1U << STDOUT_FILENO)) != 0) {
        outputFd = -1;
    }
    if (inputFd < 0) {
        reportFileError(inputLabel, openInputError);
    }
    if (outputFd < 0) {
        reportFileError(outputLabel, openOutputError);
        return 1;
    }
    OutputPlace place;
    const bool outputBound =
        bindOutput(outputFd, inputFile, outputNamed, FileLabels{inputLabel, outputLabel}, place);
    if (outputFd != STDOUT_FILENO) {
        close(outputFd);
    }
    if (!outputBound) {
        return 1;
    }
    // The lines found are written out by a signal that ends the run, and go to a pipe or a
    // terminal in whole lines.
    answerLines.setOutput(LineWriter::outputOf(STDOUT_FILENO));
    answerLines.holdLastLine(false);
    keepLinesOnTermination(&answerLines);
    AnswerFailures failures;
    if (inputFd >= 0) {
        // Answer lines written to a terminal would be torn up by the progress line, whatever
        // name the output was given: /dev/tty and /dev/pts/3 can be one terminal, so any
        // terminal counts.
        const bool answersOnTerminal = isatty(STDOUT_FILENO) == 1;
        progress.start(STDERR_FILENO, isatty(STDERR_FILENO) == 1 && !answersOnTerminal, runStart,
                       inputLabel, "queries");
        InputLocator locator(readFileDescriptor, &inputFd, inputFd);
        locator.flushBeforeWaiting(&answerLines);
        NumberReader input(inputBuffer, sizeof inputBuffer, &InputLocator::fill, &locator);
        const std::int64_t size = locator.bytesFrom(0);
        input.reportDeliveredTo(
            progress.readCounter(size > 0 ? static_cast<std::uint64_t>(size) : 0));
        // A large regular file is read where it lies, without a copy: the locator reads it
        // again by offset, and so needs none of its fills.
        MappedInput mapped(inputFd);
        if (mapped.mapped()) {
            input.lendFrom(&MappedInput::lend, &mapped, &MappedInput::release);
            mappedInput = &mapped;
            // A line waits for the next read before it goes out by time: a number ended by
            // a page the file lost takes its line back (stopIsTheInputs).
            answerLines.holdLastLine(true);
        }
        failures = answerQueries(input, locator);
        progress.stop();
        mappedInput = nullptr;
        if (inputNamed) {
            close(inputFd);
        }
    }
    // A full disk may show only when the last buffered lines are written out.
    if (!flushAnswerLines() && failures.outputError == 0) {
        failures.outputError = answerLines.error();
    }
    if (failures.outputError != 0) {
        cutToWholeLines(STDOUT_FILENO, place, answerLines);
    }
    keepLinesOnTermination(nullptr);
    if (std::fclose(stdout) != 0 && failures.outputError == 0) {
        failures.outputError = errno;
    }
    if (failures.outputError != 0) {
        reportFileError(outputLabel, failures.outputError);
    }
    const bool failed = inputFd < 0 || failures.input || failures.outputError != 0;
    return failed ? 1 : 0;
}

}  // namespace stable_stretch
