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

#include "driver/input_locator.hpp"
#include "driver/line_writer.hpp"
#include "driver/memory_message.hpp"
#include "driver/message_text.hpp"
#include "driver/output_binding.hpp"
#include "driver/output_place.hpp"
#include "driver/page_prefault.hpp"
#include "driver/parallel_sequence_read.hpp"
#include "driver/progress_line.hpp"
#include "driver/reading_warning.hpp"
#include "driver/standard_descriptors.hpp"
#include "driver/termination_signals.hpp"
#include "reader/mapped_input.hpp"
#include "window/min_max_stack.hpp"
#include "window/query_answers.hpp"
#include "window/query_batch.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

std::int32_t queryCount;
std::int32_t tolerance;

namespace {

static_assert(sizeof(int) == sizeof(std::int32_t), "\"%d\" must write 32-bit values");

constexpr const char* kProgramName = "stable_stretch";

// The files as messages name them: as the user gave them (escaped, so that a message stays
// one line), the standard streams by name.
std::string inputText;
std::string outputText;
const char* inputLabel = "e.in";
const char* outputLabel = "e.out";

// On a terminal, how far the queries have got; taken off before any message.
ProgressLine progress;

// The band of sequence values (kLowestValue to kHighestValue), as messages give it.
constexpr const char* kValueBand = "the band [-1000000000, 1000000000]";
constexpr const char* kInt32Range = "the 32-bit range [-2147483648, 2147483647]";

// Threads a run may use (setThreads); 1 reads and answers as one thread always did.
int runThreads = 1;

// The input is read through this one buffer, whatever its size.
constexpr std::size_t kInputBufferSize = std::size_t{64} * 1024;
// Queries between two releases of the tolerances' text already read (at most some 200 KB).
constexpr std::int32_t kReleaseEvery = 16384;
char inputBuffer[kInputBufferSize];

// The answer lines, to standard output, which is bound to "e.out".
char answerBuffer[LineWriter::kBufferSize];
constinit LineWriter answerLines{STDOUT_FILENO, answerBuffer};

void reportFileError(const char* fileName, int error) {
    progress.clear();
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, fileName, std::strerror(error));
}

// The input file mapped where it lies, while it is read that way.
const MappedInput* mappedInput = nullptr;

// Whether the byte the reader stopped on is the input's own: a mapped file cut short or
// failing under the reader shows zeros there, and the file is asked before the stop counts.
// When it is not, says why and, if `lineBefore` and the number before the stop ran up to it,
// takes back that number's answer line, still in the buffer.
[[gnu::cold]] bool stopIsTheInputs(const NumberReader& input, bool lineBefore) {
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
    if (verdict.fault == MappedInput::Fault::unreadable) {
        reportFileError(inputLabel, verdict.error);
    } else {
        progress.clear();
        std::fprintf(stderr, "%s: %s: file %s while it was read\n", kProgramName, inputLabel,
                     verdict.fault == MappedInput::Fault::shrank ? "shrank" : "changed");
    }
    return false;
}

// A message line names what was read and the number; this is room for the number as
// written, cut short, and for where it stood.
constexpr std::size_t kPhraseSize = NumberReader::kKeptText + 48;

// The out-of-range number as the input wrote it, cut short when very long.
void describeWritten(const NumberReader& input, char (&phrase)[kPhraseSize]) {
    const std::string_view text = input.text();
    if (input.textLength() > text.size()) {
        std::snprintf(phrase, sizeof phrase, "%.*s... (%llu characters)",
                      static_cast<int>(text.size()), text.data(),
                      static_cast<unsigned long long>(input.textLength()));
    } else {
        std::snprintf(phrase, sizeof phrase, "%.*s", static_cast<int>(text.size()), text.data());
    }
}

void reportOutside(const char* what, const char* number, const char* where, const char* limit) {
    progress.clear();
    std::fprintf(stderr, "%s: %s: %s %s%s is outside %s\n", kProgramName, inputLabel, what, number,
                 where, limit);
}

// Where a number stood, as a message gives it after the number: `words` and the 1-based
// `place` (" of query 3"), or nothing for a count. Formatted only for a message, never for
// a read that goes on.
struct Place {
    const char* words;
    std::int32_t place;
};
constexpr Place kNoPlace{nullptr, 0};

void describePlace(Place where, char (&phrase)[kPhraseSize]) {
    if (where.words == nullptr) {
        phrase[0] = '\0';
    } else {
        std::snprintf(phrase, sizeof phrase, "%s%d", where.words, where.place);
    }
}

// Says on standard error what a number missing here means, if nothing was said before.
[[gnu::cold]] void warnMissing(ReadingWarning& warning, const NumberReader& input,
                               ReadOutcome outcome, const Wanted& wanted) {
    if (warning.noteMissing(input, outcome, wanted)) {
        progress.clear();
        const std::string_view line = warning.text();
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

// Reports a read that cannot go on, a failed source or a number out of the 32-bit range,
// and returns false; returns true for a number or no number here, which go on (the first
// number missing is warned about). `limit` is the range the number broke.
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
            warnMissing(warning, input, outcome, wanted);
            return true;
        case ReadOutcome::error:
            reportFileError(inputLabel, input.error());
            return false;
        case ReadOutcome::outOfRange: {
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
    return false;
}

bool readCount(NumberReader& input, ReadingWarning& warning, std::int32_t& count, Wanted::Kind kind,
               const char* what) {
    return readGoesOn(input.read(count), input, warning, Wanted{kind}, what, kNoPlace, kInt32Range);
}

// readGoesOn for the tolerance of 0-based query `j`, out of the loop over the queries, which
// pays only for the test that sends a read here.
[[gnu::cold]] [[gnu::noinline]] bool toleranceGoesOn(ReadOutcome outcome, const NumberReader& input,
                                                     ReadingWarning& warning, std::int32_t j) {
    return readGoesOn(outcome, input, warning,
                      Wanted{Wanted::Kind::toleranceOfQuery, j + 1, queryCount, tolerance},
                      "tolerance", Place{" of query ", j + 1}, kInt32Range);
}

// Says that the tables for a sequence of `length` values cannot be had, and how much they
// need, with the system's reason.
void refuseForMemory(std::int64_t length, int error) {
    progress.clear();
    reportNoMemory(inputLabel, length, error);
}

// Room for the values first asked for: all of them when the input is a regular file that can
// hold them (a value takes a digit and a separator at least), else a first part, which
// doubles as it fills; so a length the input does not hold costs nothing for the rest.
constexpr std::int64_t kFirstRoom = std::int64_t{1} << 20U;
// Values prefaulted at a time, just before they are read.
constexpr std::int32_t kReadChunk = std::int32_t{1} << 20U;

bool makeRoom(std::int64_t values) {
    if (reserveSequence(values)) {
        return true;
    }
    refuseForMemory(sequenceLength, errno);
    return false;
}

// Reads the values; false after a message when the run cannot go on. A read that finds no
// number leaves its value 0; once no later read can find one (the input ended, or stopped on
// a character that cannot start a number), reading stops: the rest count as 0, and no query
// can be read after them.
bool readSequence(NumberReader& input, ReadingWarning& warning, const InputLocator& locator) {
    const std::int64_t length = sequenceLength;
    const std::int64_t bytesLeft = locator.bytesFrom(input.consumed());
    const std::int64_t first = std::min(length, bytesLeft >= 0 ? bytesLeft / 2 + 1 : kFirstRoom);
    if (!makeRoom(first)) {
        return false;
    }
    std::uint64_t failedAt = ~std::uint64_t{0};  // where the last read that found no number ended
    // A large mapped file's values on every thread first, as far as they are regular.
    for (std::int32_t i = readSequenceInParallel(input, runThreads); i < sequenceLength;) {
        if (i == sequenceCapacity() && !makeRoom(std::min(length, 2 * std::int64_t{i}))) {
            return false;
        }
        const auto chunk = static_cast<std::int32_t>(
            std::min({length, sequenceCapacity(), i + std::int64_t{kReadChunk}}) - i);
        // Mapped by one call: faulting its pages in one by one took a fifth of a full run.
        prefaultForWriting(sequence + i, static_cast<std::size_t>(chunk) * sizeof sequence[0]);
        // Values within the band go in bulk; the read that stops the bulk is handled here.
        ReadOutcome outcome = ReadOutcome::number;
        const std::int32_t stored =
            input.readMany(sequence + i, chunk, kLowestValue, kHighestValue, outcome);
        i += stored;
        if (stored == chunk) {
            continue;
        }
        // Positions count from 1, as in the answer lines. A value beyond 32 bits is beyond
        // the band too, and the band is what the user must keep to.
        const Place where{" at position ", i + 1};
        if (outcome == ReadOutcome::number) {
            if (!stopIsTheInputs(input, false)) {
                return false;
            }
            char number[kPhraseSize];
            std::snprintf(number, sizeof number, "%d", sequence[i]);
            char phrase[kPhraseSize];
            describePlace(where, phrase);
            reportOutside("value", number, phrase, kValueBand);
            return false;
        }
        if (!readGoesOn(outcome, input, warning, Wanted{Wanted::Kind::value, i + 1, sequenceLength},
                        "value", where, kValueBand)) {
            return false;
        }
        const std::uint64_t at = input.consumed();
        if (outcome == ReadOutcome::end || at == failedAt) {
            break;
        }
        failedAt = at;
        sequence[i] = 0;
        ++i;
    }
    return true;
}

bool isStandardStream(const char* name) { return name[0] == '-' && name[1] == '\0'; }

// Writes the answer line of query `j`; false, with the output's error in `failures`, when
// the output failed: nothing later can reach it.
bool writeAnswer(AnswerPair answer, AnswerFailures& failures) {
    if (answerLines.writePair(answer.first, answer.last)) {
        return true;
    }
    failures.input = false;
    failures.outputError = answerLines.error();
    return false;
}

// Reads and answers the queries one at a time, each line out before the next tolerance is
// read; false when the run stops (`failures` says why).
bool answerOneByOne(NumberReader& input, ReadingWarning& warning, AnswerFailures& failures) {
    for (std::int32_t j = 0; j < queryCount; ++j) {
        progress.tick(j, queryCount);
        if (j % kReleaseEvery == 0) {
            input.releaseRead();  // nor the tolerances' text, as it goes by
        }
        // A missing tolerance repeats the last one read, at the cost of a line. Queries
        // count from 1, as the answer lines do.
        const ReadOutcome outcome = input.read(tolerance);
        if (outcome != ReadOutcome::number && !toleranceGoesOn(outcome, input, warning, j)) {
            return false;
        }
        if (!writeAnswer(sequenceLength >= 1 ? answerQuery(tolerance) : AnswerPair{1, 0},
                         failures)) {
            return false;
        }
    }
    return true;
}

// The same, a batch at a time, the sweeps of a batch on several threads (QueryBatches): the
// tolerances are read ahead while they are numbers, up to a batch, and their lines written
// in order after. A read that finds none ends the batch, and is dealt with after the lines
// before it, as one query at a time deals with it there, so every byte written is the same.
bool answerInBatches(NumberReader& input, ReadingWarning& warning, AnswerFailures& failures) {
    QueryBatches batches(programAnswererForBatches(), runThreads);
    std::int32_t j = 0;
    while (j < queryCount) {
        ReadOutcome outcome = ReadOutcome::number;
        for (std::int32_t next = j; next < queryCount && !batches.full(); ++next) {
            if (next % kReleaseEvery == 0) {
                input.releaseRead();
            }
            outcome = input.read(tolerance);
            if (outcome != ReadOutcome::number) {
                break;
            }
            batches.add(tolerance);
        }
        for (const AnswerPair answer : batches.answer()) {
            progress.tick(j, queryCount);
            if (!writeAnswer(answer, failures)) {
                return false;
            }
            ++j;
        }
        if (outcome != ReadOutcome::number) {  // query j's read found no number
            progress.tick(j, queryCount);
            if (!toleranceGoesOn(outcome, input, warning, j) ||
                !writeAnswer(answerQuery(tolerance), failures)) {
                return false;
            }
            ++j;
        }
    }
    return true;
}

// Reads every number and answers every query; answerQueries takes the progress line off
// whichever way this returns.
AnswerFailures answerAll(NumberReader& input, const InputLocator& locator) {
    ReadingWarning warning(locator, inputLabel);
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
    const bool batched = runThreads > 1 && queryCount > 1 && sequenceLength >= 1;
    if (!(batched ? answerInBatches(input, warning, failures)
                  : answerOneByOne(input, warning, failures))) {
        return failures;
    }
    // The last number needed ended on a byte that may not be the input's.
    if (!stopIsTheInputs(input, queryCount > 0)) {
        return failures;
    }
    failures.input = false;
    // Nothing after the last number needed is read for the answers; but more than white
    // space there in a file is most likely a mistake worth a word.
    if (warning.noteRest(input.consumed(), queryCount > 0)) {
        progress.clear();
        const std::string_view line = warning.text();
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return failures;
}

}  // namespace

void setThreads(int threads) { runThreads = threads < 1 ? 1 : threads; }

int threadsToUse() { return runThreads; }

AnswerFailures answerQueries(NumberReader& input, const InputLocator& locator) {
    const AnswerFailures failures = answerAll(input, locator);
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
    AnswerFailures failures;
    if (inputFd >= 0) {
        // Answer lines written to a terminal would be torn up by the progress line, whatever
        // name the output was given: /dev/tty and /dev/pts/3 can be one terminal, so any
        // terminal counts.
        const bool answersOnTerminal = isatty(STDOUT_FILENO) == 1;
        progress.start(STDERR_FILENO, isatty(STDERR_FILENO) == 1 && !answersOnTerminal, runStart);
        InputLocator locator(readFileDescriptor, &inputFd, inputFd);
        NumberReader input(inputBuffer, sizeof inputBuffer, &InputLocator::fill, &locator);
        // A large regular file is read where it lies, without a copy: the locator reads it
        // again by offset, and so needs none of its fills.
        MappedInput mapped(inputFd);
        if (mapped.mapped()) {
            input.lendFrom(&MappedInput::lend, &mapped, &MappedInput::release);
            mappedInput = &mapped;
        }
        failures = answerQueries(input, locator);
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
