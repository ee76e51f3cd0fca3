#include "driver/series_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "driver/batch_io.hpp"
#include "driver/input_locator.hpp"
#include "driver/line_writer.hpp"
#include "driver/memory_message.hpp"
#include "driver/message_text.hpp"
#include "driver/output_place.hpp"
#include "driver/progress_line.hpp"
#include "driver/scaled_tolerance.hpp"
#include "driver/series_install.hpp"
#include "driver/shown_word.hpp"
#include "driver/standard_descriptors.hpp"
#include "driver/termination_signals.hpp"
#include "processor/run_team.hpp"
#include "reader/decimal_series_reader.hpp"
#include "reader/mapped_input.hpp"
#include "reader/number_reader.hpp"
#include "window/query_answers.hpp"
#include "window/query_batch.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

namespace {

constexpr const char* kProgramName = "stable_stretch";
constexpr const char* kBand = "the band [-1000000000, 1000000000]";

// The input is read through this one buffer, whatever its size, or lent where it lies.
char inputBuffer[std::size_t{64} * 1024];
char answerBuffer[LineWriter::kBufferSize];
// On a terminal, how far the reading and the answers have got; off before any message.
ProgressLine progress;

// The files as messages name them: as the user gave them, the standard streams by name.
struct Labels {
    const char* input;
    const char* output;
};

bool isStandardStream(const char* name) { return name[0] == '-' && name[1] == '\0'; }

void reportFileError(const char* label, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, label, std::strerror(error));
}

// The texts of a refusal are built on the heap: a file's name may be long, and the stack
// small (ulimit -s).

// "data.txt:12:1", or "data.txt" where the place cannot be known (far behind in a pipe).
std::string describePlace(const char* label, const InputLocator& locator, std::uint64_t offset) {
    const TextPosition position = locator.locate(offset);
    std::string place(label);
    if (position.line != 0) {
        place += ':' + std::to_string(position.line) + ':' + std::to_string(position.column);
    }
    return place;
}

// A number as written, cut short when very long.
std::string describeWritten(const DecimalSeriesReader& reader) {
    std::string written(reader.word());
    if (reader.wordCut()) {
        written += "... (" + std::to_string(reader.wordLength()) + " characters)";
    }
    return written;
}

// A stored value, `value` / 10^scale, as a decimal without trailing zeros: 2000.5, -0.05.
std::string describeStored(std::int32_t value, std::uint64_t scale) {
    constexpr std::uint64_t kLongestShown = 40;
    if (scale > kLongestShown) {
        return std::to_string(value) + "E-" + std::to_string(scale);
    }
    // The digits, with zeros in front so that there is one before the point.
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    if (digits.size() < scale + 1) {
        digits.insert(0, scale + 1 - digits.size(), '0');
    }
    const std::size_t pointAt = digits.size() - static_cast<std::size_t>(scale);
    while (digits.size() > pointAt && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.size() > pointAt) {
        digits.insert(pointAt, 1, '.');
    }
    return (value < 0 ? "-" : "") + digits;
}

// Says on standard error why the series was refused.
void reportRefusal(SeriesOutcome outcome, const DecimalSeriesReader& reader,
                   const NumberReader& input, const InputLocator& locator, const char* label) {
    const std::string place = describePlace(label, locator, reader.wordOffset());
    const std::string written = describeWritten(reader);
    switch (outcome) {
        case SeriesOutcome::notANumber: {
            char shown[shownWordSize(DecimalSeriesReader::kKeptWord)];
            showWord(reader.word(), reader.wordCut(), shown, sizeof shown);
            std::fprintf(stderr, "%s: %s: %s is not a number\n", kProgramName, place.c_str(),
                         shown);
            break;
        }
        case SeriesOutcome::outsideBand:
            if (reader.neededScale() == 0) {
                std::fprintf(stderr, "%s: %s: value %s at position %zu is outside %s\n",
                             kProgramName, place.c_str(), written.c_str(), reader.position(),
                             kBand);
            } else {
                std::fprintf(stderr,
                             "%s: %s: value %s at position %zu is outside %s once scaled by "
                             "10^%llu\n",
                             kProgramName, place.c_str(), written.c_str(), reader.position(), kBand,
                             static_cast<unsigned long long>(reader.neededScale()));
            }
            break;
        case SeriesOutcome::pushedOut: {
            const std::string earlier =
                describeStored(reader.earlierValue(), reader.earlierScale());
            std::fprintf(stderr,
                         "%s: %s: value %s at position %zu needs a scale of 10^%llu, which puts "
                         "value %s at position %zu outside %s\n",
                         kProgramName, place.c_str(), written.c_str(), reader.position(),
                         static_cast<unsigned long long>(reader.neededScale()), earlier.c_str(),
                         reader.earlierPosition(), kBand);
            break;
        }
        case SeriesOutcome::tooMany:
            std::fprintf(stderr, "%s: %s: the series exceeds the limit of %zu values\n",
                         kProgramName, place.c_str(), seriesCapacity());
            break;
        case SeriesOutcome::error:
            reportFileError(label, input.error());
            break;
        case SeriesOutcome::outOfMemory: {
            // At least the values so far and this one, with their tables, are needed.
            const std::string need = describeNeed(static_cast<std::int64_t>(reader.position()));
            std::fprintf(stderr,
                         "%s: %s: value %zu of the series needs more than %s of memory: %s\n",
                         kProgramName, place.c_str(), reader.position(), need.c_str(),
                         std::strerror(ENOMEM));
            break;
        }
        case SeriesOutcome::complete:
            break;
    }
}

// Reads the whole series from `inputFd` into the engine and sets `scale` to its scale;
// false after saying why not.
bool readSeries(int inputFd, const char* label, std::uint64_t& scale) {
    InputLocator locator(readFileDescriptor, &inputFd, inputFd);
    NumberReader input(inputBuffer, sizeof inputBuffer, &InputLocator::fill, &locator);
    // A large regular file is read where it lies, as in the other form.
    MappedInput mapped(inputFd);
    if (mapped.mapped()) {
        input.lendFrom(&MappedInput::lend, &mapped, &MappedInput::release);
    }
    const std::int64_t size = locator.bytesFrom(0);
    input.reportDeliveredTo(progress.readCounter(size > 0 ? static_cast<std::uint64_t>(size) : 0));
    DecimalSeriesReader reader(input, seriesCapacity(), &growSeries, nullptr, &prepareSeries);
    const SeriesOutcome outcome = reader.readAll();
    // Off until the answers start: what follows may be a message.
    progress.clear();
    input.reportDeliveredTo(nullptr);
    // Where the reading stopped (the end, or the word refused) may be a page the file lost
    // under the mapping: then that, not the zeros it shows, is what went wrong.
    if (mapped.mapped()) {
        // A word is read on past a zero, which the e.in form's numbers stop at: the first
        // zero of a word refused is where the file may have lost its bytes.
        std::uint64_t stop = input.consumed();
        if (outcome == SeriesOutcome::notANumber) {
            const std::size_t zero = reader.word().find('\0');
            if (zero != std::string_view::npos) {
                stop = reader.wordOffset() + zero;
            }
        }
        const MappedInput::Verdict verdict = mapped.verify(stop);
        if (verdict.fault == MappedInput::Fault::unreadable) {
            reportFileError(label, verdict.error);
            return false;
        }
        if (verdict.fault != MappedInput::Fault::none) {
            std::fprintf(stderr, "%s: %s: file %s while it was read\n", kProgramName, label,
                         verdict.fault == MappedInput::Fault::shrank ? "shrank" : "changed");
            return false;
        }
    }
    if (outcome != SeriesOutcome::complete) {
        reportRefusal(outcome, reader, input, locator, label);
        return false;
    }
    if (!installSeries(reader.count())) {
        reportNoMemory(label, static_cast<std::int64_t>(reader.count()), errno);
        return false;
    }
    if (reader.count() == 0) {
        if (strictRuns()) {
            std::fprintf(stderr, "%s: %s: the series is empty\n", kProgramName, label);
            return false;
        }
        std::fprintf(stderr, "%s: %s: warning: the series is empty; every answer is 1 0\n",
                     kProgramName, label);
    }
    scale = reader.scale();
    return true;
}

// Opens the output now that the answers can be written (standard output is already open),
// emptied as opening it with "w" would, unless it is the input itself (a hard or a symbolic
// link, or standard output sent to the input file), which is never cut; `place` says where
// its answers start. Returns its descriptor, or -1 after saying why not.
int openOutput(const char* outputName, int inputFd, const Labels& labels, OutputPlace& place) {
    const bool named = !isStandardStream(outputName);
    const int outputFd =
        named ? open(outputName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666) : STDOUT_FILENO;
    struct stat output {};
    struct stat input {};
    const bool opened = outputFd >= 0 && fstat(outputFd, &output) == 0;
    if (!opened || fstat(inputFd, &input) != 0) {
        reportFileError(opened ? labels.input : labels.output, errno);
    } else if (input.st_dev == output.st_dev && input.st_ino == output.st_ino &&
               (named || S_ISREG(output.st_mode))) {
        std::fprintf(stderr, "%s: %s: is the same file as %s\n", kProgramName, labels.output,
                     labels.input);
    } else if (named && S_ISREG(output.st_mode) && ftruncate(outputFd, 0) != 0) {
        reportFileError(labels.output, errno);
    } else {
        place =
            named ? OutputPlace{S_ISREG(output.st_mode), 0} : placeOnDescriptor(outputFd, output);
        return outputFd;
    }
    if (named && outputFd >= 0) {
        close(outputFd);
    }
    return -1;
}

// Writes one answer line per tolerance to `outputFd` and closes it; the errno of the first
// write or close that failed, or 0.
int writeAnswers(int outputFd, const OutputPlace& place, std::span<const char* const> tolerances,
                 std::uint64_t scale) {
    LineWriter lines(outputFd, answerBuffer);
    // The lines found are written out by a signal that ends the run, as they are found (each
    // out within LineWriter::kFlushAfter), and go to a pipe or a terminal in whole lines.
    lines.setOutput(LineWriter::outputOf(outputFd));
    keepLinesOnTermination(&lines);
    prepareAnswers();
    progress.resume();
    const auto queries = static_cast<std::int32_t>(tolerances.size());
    std::int32_t answered = 0;
    RunTeam team(threadsToUse());
    std::optional<QueryBatches> held;
    if (threadsToUse() > 1 &&
        QueryBatches::pay(sequenceLength, static_cast<std::int64_t>(tolerances.size()))) {
        try {
            held.emplace(programAnswererForBatches(), team);
        } catch (const std::bad_alloc&) {
            // Without room for the batches, as one thread answers.
        }
    }
    if (held) {
        // A batch at a time, the sweeps on several threads, as the other form does.
        QueryBatches& batches = *held;
        bool written = true;
        for (std::size_t next = 0; written && next < tolerances.size();) {
            while (next < tolerances.size() && !batches.full()) {
                batches.add(scaledTolerance(tolerances[next++], scale));
            }
            for (const bool swept : {false, true}) {
                for (const AnswerPair answer : swept ? batches.answer() : batches.ready()) {
                    written = written && lines.writePair(answer.first, answer.last);
                    progress.tick(++answered, queries);
                }
                written = written && lines.flushIfDue();
            }
        }
    } else {
        for (const char* tolerance : tolerances) {
            const AnswerPair answer = sequenceLength >= 1
                                          ? answerQuery(scaledTolerance(tolerance, scale))
                                          : AnswerPair{1, 0};
            if (!lines.writePair(answer.first, answer.last) || !lines.flushIfDue()) {
                break;
            }
            progress.tick(++answered, queries);
        }
    }
    // A full disk may show only when the last lines are written out, a file on a network
    // only when it is closed.
    progress.stop();
    int error = lines.flush() ? 0 : lines.error();
    keepLinesOnTermination(nullptr);
    if (error != 0) {
        cutToWholeLines(outputFd, place, lines);
    }
    const bool closed = outputFd == STDOUT_FILENO ? std::fclose(stdout) == 0 : close(outputFd) == 0;
    if (!closed && error == 0) {
        error = errno;
    }
    return error;
}

}  // namespace

// Whether the answers go to a terminal (by any name), where a progress line would tear them
// up: asked of standard output, or of the named file without opening it (which might create
// it before the series is read, or rewind a tape): a device of the terminals' numbers (the
// consoles and serial lines, /dev/tty, the pseudo-terminals).
bool answersOnTerminal(const char* outputName, bool named) {
    if (!named) {
        return isatty(STDOUT_FILENO) == 1;
    }
    struct stat status {};
    if (stat(outputName, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    const unsigned int kind = major(status.st_rdev);
    constexpr unsigned int kConsoles = 4;
    constexpr unsigned int kTerminal = 5;
    constexpr unsigned int kFirstPseudo = 136;
    constexpr unsigned int kLastPseudo = 143;
    return kind == kConsoles || kind == kTerminal || (kind >= kFirstPseudo && kind <= kLastPseudo);
}

int runSeries(const char* inputName, const char* outputName,
              std::span<const char* const> tolerances) {
    const auto runStart = std::chrono::steady_clock::now();
    const unsigned closedAtStart = keepStandardDescriptorsTaken();
    const bool inputNamed = !isStandardStream(inputName);
    const bool outputNamed = !isStandardStream(outputName);
    // Escaped, so that a message stays one line whatever the names hold.
    const std::string inputText = quoteForMessage(inputName);
    const std::string outputText = quoteForMessage(outputName);
    const Labels labels{inputNamed ? inputText.c_str() : "standard input",
                        outputNamed ? outputText.c_str() : "standard output"};
    // A "-" naming a descriptor that was closed at start names nothing.
    if (!outputNamed && (closedAtStart & (1U << STDOUT_FILENO)) != 0) {
        reportFileError(labels.output, EBADF);
        return 1;
    }
    const int inputFd = !inputNamed
                            ? ((closedAtStart & (1U << STDIN_FILENO)) != 0 ? -1 : STDIN_FILENO)
                            : open(inputName, O_RDONLY | O_CLOEXEC);
    if (inputFd < 0) {
        reportFileError(labels.input, inputNamed ? errno : EBADF);
        return 1;
    }
    clearOnTermination(progress);
    progress.start(STDERR_FILENO,
                   isatty(STDERR_FILENO) == 1 && !answersOnTerminal(outputName, outputNamed),
                   runStart, labels.input, "tolerances");
    std::uint64_t scale = 0;
    OutputPlace place;
    const int outputFd = readSeries(inputFd, labels.input, scale)
                             ? openOutput(outputName, inputFd, labels, place)
                             : -1;
    if (inputNamed) {
        close(inputFd);
    }
    if (outputFd < 0) {
        progress.stop();
        return 1;
    }
    const int error = writeAnswers(outputFd, place, tolerances, scale);
    if (error != 0) {
        reportFileError(labels.output, error);
        return 1;
    }
    return 0;
}

}  // namespace stable_stretch
