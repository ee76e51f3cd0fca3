#include "driver/batch_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/line_writer.hpp"
#include "window/min_max_stack.hpp"
#include "window/query_answers.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

std::int32_t queryCount;
std::int32_t tolerance;

namespace {

static_assert(sizeof(int) == sizeof(std::int32_t), "\"%d\" must write 32-bit values");

constexpr const char* kProgramName = "stable_stretch";
constexpr const char* kInputName = "e.in";
constexpr const char* kOutputName = "e.out";

// The band of sequence values (kLowestValue to kHighestValue), as messages give it.
constexpr const char* kValueBand = "the band [-1000000000, 1000000000]";
constexpr const char* kInt32Range = "the 32-bit range [-2147483648, 2147483647]";

// The input is read through this one buffer, whatever its size.
constexpr std::size_t kInputBufferSize = std::size_t{64} * 1024;
char inputBuffer[kInputBufferSize];

// The answer lines, to standard output, which is bound to "e.out".
char answerBuffer[LineWriter::kBufferSize];
constinit LineWriter answerLines{STDOUT_FILENO, answerBuffer};

void reportFileError(const char* fileName, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, fileName, std::strerror(error));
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
    std::fprintf(stderr, "%s: %s: %s %s%s is outside %s\n", kProgramName, kInputName, what, number,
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

// Reports a read that cannot go on, a failed source or a number out of the 32-bit range,
// and returns false; returns true for a number or no number here, which go on. `limit` is
// the range the number broke.
bool readGoesOn(ReadOutcome outcome, const NumberReader& input, const char* what, Place where,
                const char* limit) {
    switch (outcome) {
        case ReadOutcome::number:
        case ReadOutcome::noNumber:
        case ReadOutcome::end:
            return true;
        case ReadOutcome::error:
            reportFileError(kInputName, input.error());
            return false;
        case ReadOutcome::outOfRange: {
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

bool readCount(NumberReader& input, std::int32_t& count, const char* what) {
    return readGoesOn(input.read(count), input, what, kNoPlace, kInt32Range);
}

bool readSequence(NumberReader& input) {
    for (std::int32_t i = 0; i < sequenceLength; ++i) {
        // Values within the band go in bulk; the read that stops the bulk is handled here.
        ReadOutcome outcome = ReadOutcome::number;
        i += input.readMany(sequence + i, sequenceLength - i, kLowestValue, kHighestValue, outcome);
        if (i == sequenceLength) {
            break;
        }
        const std::int32_t value = sequence[i];
        // Positions count from 1, as in the answer lines. A value beyond 32 bits is beyond
        // the band too, and the band is what the user must keep to.
        const Place where{" at position ", i + 1};
        if (outcome == ReadOutcome::number) {
            char number[kPhraseSize];
            std::snprintf(number, sizeof number, "%d", value);
            char phrase[kPhraseSize];
            describePlace(where, phrase);
            reportOutside("value", number, phrase, kValueBand);
            return false;
        }
        if (!readGoesOn(outcome, input, "value", where, kValueBand)) {
            return false;
        }
    }
    return true;
}

// Keeps file descriptors 0 to 2 taken (by /dev/null if the program was started without
// them): else "e.in" or "e.out" could be opened in the place of one, and binding standard
// output would close the input, or the messages would land in "e.out".
void keepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) == -1) {
            return;
        }
    }
}

// Makes "e.out", already open as `outputFd`, standard output, emptied as opening it with
// "w" would, unless it is "e.in" itself (a hard or a symbolic link), which is never cut.
// Returns false after saying why on standard error.
bool bindOutput(int outputFd, int inputFd) {
    struct stat output {};
    struct stat input {};
    if (fstat(outputFd, &output) != 0) {
        reportFileError(kOutputName, errno);
        return false;
    }
    if (inputFd >= 0 && fstat(inputFd, &input) != 0) {
        reportFileError(kInputName, errno);
        return false;
    }
    if (inputFd >= 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
        std::fprintf(stderr, "%s: %s: is the same file as %s\n", kProgramName, kOutputName,
                     kInputName);
        return false;
    }
    // Only a regular file has a length to cut.
    if (S_ISREG(output.st_mode) && ftruncate(outputFd, 0) != 0) {
        reportFileError(kOutputName, errno);
        return false;
    }
    if (outputFd != STDOUT_FILENO && dup2(outputFd, STDOUT_FILENO) < 0) {
        reportFileError(kOutputName, errno);
        return false;
    }
    return true;
}

}  // namespace

AnswerFailures answerQueries(NumberReader& input) {
    AnswerFailures failures;
    failures.input = true;  // until every number needed has been read
    if (!readCount(input, sequenceLength, "sequence length")) {
        return failures;
    }
    if (sequenceLength > kStackCapacity) {
        std::fprintf(stderr, "%s: %s: sequence length %d exceeds the limit of %d\n", kProgramName,
                     kInputName, sequenceLength, kStackCapacity);
        return failures;
    }
    if (!readSequence(input)) {
        return failures;
    }
    prepareAnswers();
    if (!readCount(input, queryCount, "query count")) {
        return failures;
    }
    for (std::int32_t j = 0; j < queryCount; ++j) {
        // A missing tolerance repeats the last one read, at the cost of a line. Queries
        // count from 1, as the answer lines do.
        if (!readGoesOn(input.read(tolerance), input, "tolerance", Place{" of query ", j + 1},
                        kInt32Range)) {
            return failures;
        }
        const AnswerPair answer = sequenceLength >= 1 ? answerQuery(tolerance) : AnswerPair{1, 0};
        // Each line goes out before the next tolerance is read; once the output fails,
        // nothing later can reach it.
        if (!answerLines.writePair(answer.first, answer.last)) {
            failures.input = false;
            failures.outputError = answerLines.error();
            return failures;
        }
    }
    failures.input = false;
    return failures;
}

bool flushAnswerLines() {
    if (answerLines.flush()) {
        return true;
    }
    errno = answerLines.error();
    return false;
}

int runBatch() {
    keepStandardDescriptorsTaken();
    int inputFd = open(kInputName, O_RDONLY | O_CLOEXEC);
    const int openInputError = errno;
    // The answer file is created or emptied whatever became of the input, so a stale one
    // never survives a failed run; it is not cut at opening, as it might be the input.
    const int outputFd = open(kOutputName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    const int openOutputError = errno;
    if (inputFd < 0) {
        reportFileError(kInputName, openInputError);
    }
    if (outputFd < 0) {
        reportFileError(kOutputName, openOutputError);
        return 1;
    }
    const bool outputBound = bindOutput(outputFd, inputFd);
    if (outputFd != STDOUT_FILENO) {
        close(outputFd);
    }
    if (!outputBound) {
        return 1;
    }
    AnswerFailures failures;
    if (inputFd >= 0) {
        NumberReader input(inputBuffer, sizeof inputBuffer, readFileDescriptor, &inputFd);
        failures = answerQueries(input);
        close(inputFd);
    }
    // A full disk may show only when the last buffered lines are written out.
    if (!flushAnswerLines() && failures.outputError == 0) {
        failures.outputError = answerLines.error();
    }
    if (std::fclose(stdout) != 0 && failures.outputError == 0) {
        failures.outputError = errno;
    }
    if (failures.outputError != 0) {
        reportFileError(kOutputName, failures.outputError);
    }
    const bool failed = inputFd < 0 || failures.input || failures.outputError != 0;
    return failed ? 1 : 0;
}

}  // namespace stable_stretch
