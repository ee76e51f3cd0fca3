// Reading a full-capacity "e.in" with the program's number reader (alone, and through the
// locator that places warnings) and with scanf("%d"), per number, and the peak memory of a run
// whose input holds a very long digit run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench_setup.hpp"
#include "bulk_read.hpp"
#include "driver/input_locator.hpp"
#include "driver/page_prefault.hpp"
#include "driver/series_install.hpp"
#include "input_shapes.hpp"
#include "reader/block_parse_dispatch.hpp"
#include "reader/decimal_parse_dispatch.hpp"
#include "reader/decimal_series_reader.hpp"
#include "reader/mapped_input.hpp"
#include "reader/number_reader.hpp"
#include "support/sandbox.hpp"
#include "window/min_max_stack.hpp"
#include "window/sequence_tables.hpp"

namespace {

using stable_stretch::tools::kFullLength;
using stable_stretch::tools::Shape;

// A full-capacity uniform "e.in" with one query, written once.
struct FullInput {
    stable_stretch::testing::Sandbox sandbox;
    std::string path;
    std::size_t numbers = 0;

    FullInput() : path((sandbox.workDir() / "e.in").string()) {
        const std::vector<std::int32_t> tolerances = {
            stable_stretch::tools::typicalTolerance(Shape::uniform)};
        sandbox.writeFile(
            "e.in",
            stable_stretch::tools::formatInput(
                stable_stretch::tools::makeSequence(Shape::uniform, kFullLength, 1), tolerances));
        numbers = 2 + kFullLength + tolerances.size();
    }
};

const FullInput& fullInput() {
    static const FullInput input;
    return input;
}

enum ReadVariant : int { kReader, kScanf, kLocated, kLocatedOnce };

// The program's own way: read(2) into a fixed 64 KiB buffer.
std::size_t readWithReader(const std::string& path, std::vector<std::int32_t>& numbers) {
    static char buffer[64 * 1024];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    stable_stretch::NumberReader reader(buffer, sizeof buffer, stable_stretch::readFileDescriptor,
                                        &fd);
    std::size_t count = 0;
    while (count < numbers.size() &&
           reader.read(numbers[count]) == stable_stretch::ReadOutcome::number) {
        ++count;
    }
    close(fd);
    return count;
}

// As the program reads: through the locator that can place a warning, then a look for text
// after the last number. `readOnce` makes the locator count the newlines of every fill, as
// it does for a pipe; a regular file pays nothing per fill.
std::size_t readLocated(const std::string& path, std::vector<std::int32_t>& numbers,
                        bool readOnce) {
    static char buffer[64 * 1024];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    stable_stretch::InputLocator locator(stable_stretch::readFileDescriptor, &fd,
                                         readOnce ? -1 : fd);
    stable_stretch::NumberReader reader(buffer, sizeof buffer, &stable_stretch::InputLocator::fill,
                                        &locator);
    std::size_t count = 0;
    while (count < numbers.size() &&
           reader.read(numbers[count]) == stable_stretch::ReadOutcome::number) {
        ++count;
    }
    if (locator.findNonSpace(reader.consumed()) >= 0) {
        count = 0;  // the input ends with its last number
    }
    close(fd);
    return count;
}

// The program's way before: scanf("%d") on a stdio stream.
std::size_t readWithScanf(const std::string& path, std::vector<std::int32_t>& numbers) {
    FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (count < numbers.size() && std::fscanf(in, "%d", &numbers[count]) == 1) {
        ++count;
    }
    std::fclose(in);
    return count;
}

void BM_Read(benchmark::State& state) {
    const auto variant = static_cast<ReadVariant>(state.range(0));
    const FullInput& input = fullInput();
    std::vector<std::int32_t> numbers(input.numbers);
    for (auto _ : state) {
        std::size_t count = 0;
        switch (variant) {
            case kReader:
                count = readWithReader(input.path, numbers);
                break;
            case kScanf:
                count = readWithScanf(input.path, numbers);
                break;
            case kLocated:
            case kLocatedOnce:
                count = readLocated(input.path, numbers, variant == kLocatedOnce);
                break;
        }
        if (count != input.numbers) {
            state.SkipWithError("the input was not read whole");
            break;
        }
        benchmark::DoNotOptimize(numbers.data());
    }
    static constexpr const char* kLabels[] = {"read/reader", "read/scanf", "read/located",
                                              "read/located_as_pipe"};
    state.SetLabel(kLabels[variant]);
    state.counters["s_per_value"] = benchmark::Counter(
        static_cast<double>(input.numbers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Read)
    ->Arg(kReader)
    ->Arg(kScanf)
    ->Arg(kLocated)
    ->Arg(kLocatedOnce)
    ->Unit(benchmark::kMillisecond);

// Full-capacity inputs of the shapes the block reader is measured on, written once: uniform
// values over the band, a walk, small values (0 to 99), and values with a sign and long runs
// of leading zeros (up to 16 characters in all, so still the block path's).
enum ReadShape : int { kUniform, kWalk, kSmall, kSignedZeros, kReadShapes };
constexpr const char* kReadShapeNames[] = {"uniform", "walk", "small", "signed_zeros"};

struct ShapedInputs {
    stable_stretch::testing::Sandbox sandbox;
    std::string paths[kReadShapes];
    std::size_t numbers = 2 + kFullLength + 1;

    ShapedInputs() {
        const std::vector<std::int32_t> tolerances = {0};
        std::vector<std::int32_t> uniform =
            stable_stretch::tools::makeSequence(Shape::uniform, kFullLength, 1);
        std::vector<std::int32_t> small(uniform.size());
        for (std::size_t i = 0; i < small.size(); ++i) {
            small[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(uniform[i]) % 100);
        }
        const std::string texts[] = {
            stable_stretch::tools::formatInput(uniform, tolerances),
            stable_stretch::tools::formatInput(
                stable_stretch::tools::makeSequence(Shape::walk, kFullLength, 1), tolerances),
            stable_stretch::tools::formatInput(small, tolerances), signedZeros(small)};
        for (int shape = 0; shape < kReadShapes; ++shape) {
            const std::string name = std::string(kReadShapeNames[shape]) + ".in";
            sandbox.writeFile(name, texts[shape]);
            paths[shape] = (sandbox.workDir() / name).string();
        }
    }

    // "-0000000000042"-like values, a sign on each.
    static std::string signedZeros(const std::vector<std::int32_t>& values) {
        std::string text = std::to_string(values.size()) + "\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            text += i % 2 == 0 ? "-" : "+";
            text.append(8 + i % 7, '0');
            text += std::to_string(values[i]);
            text += i % 20 == 19 ? '\n' : ' ';
        }
        return text + "\n1\n0\n";
    }
};

const ShapedInputs& shapedInputs() {
    static const ShapedInputs inputs;
    return inputs;
}

// The block parses to measure: none (one read at a time, as before), then every variant
// this processor runs.
const stable_stretch::BlockReader* blockVariant(std::int64_t index, bool& exists) {
    const auto supported = stable_stretch::supportedBlockReaders();
    exists = index == 0 || static_cast<std::size_t>(index) <= supported.size();
    return index == 0 || !exists ? nullptr : supported[static_cast<std::size_t>(index - 1)];
}

// The benchmark's time reported per number of the `numbers` each iteration reads.
void countPerNumber(benchmark::State& state, std::size_t numbers) {
    state.counters["ns_per_number"] = benchmark::Counter(
        static_cast<double>(numbers) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// BM_ReadShape's range(0) for the copy through read(2), past every variant's.
constexpr std::int64_t kCopied = 5;

// The floor: the same bytes through read(2) into the same buffer, nothing parsed.
std::size_t readBytesOnly(const std::string& path) {
    static char buffer[64 * 1024];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t total = 0;
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

// ns per number by block parse and input shape; range(0) is the parse (see blockVariant),
// -1 for the read(2) floor, kCopied for the fastest parse over the bytes copied by read(2).
void BM_ReadShape(benchmark::State& state) {
    const auto shape = static_cast<ReadShape>(state.range(1));
    const ShapedInputs& inputs = shapedInputs();
    const std::string& path = inputs.paths[shape];
    std::vector<std::int32_t> numbers(inputs.numbers);
    std::string label;
    if (state.range(0) < 0) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(readBytesOnly(path));
        }
        label = "read(2) only";
    } else {
        // The copy takes the parse the program runs; the others read the file mapped.
        const bool copied = state.range(0) == kCopied;
        bool exists = true;
        const stable_stretch::BlockReader* variant =
            copied ? &stable_stretch::activeBlockReader() : blockVariant(state.range(0), exists);
        if (!exists) {
            state.SkipWithError("the processor does not run this variant");
            return;
        }
        for (auto _ : state) {
            if (stable_stretch::bench::readInBulk(path,
                                                  variant == nullptr ? nullptr : variant->parse,
                                                  numbers, copied) != inputs.numbers) {
                state.SkipWithError("the input was not read whole");
                break;
            }
            benchmark::DoNotOptimize(numbers.data());
        }
        label = variant == nullptr
                    ? "one at a time"
                    : (copied ? std::string("copied ") : std::string()) + variant->name;
    }
    state.SetLabel(label + "/" + kReadShapeNames[shape]);
    countPerNumber(state, inputs.numbers);
}
BENCHMARK(BM_ReadShape)
    ->ArgsProduct({{-1, 0, 1, 2, 3, 4, kCopied}, {kUniform, kWalk, kSmall, kSignedZeros}})
    ->Unit(benchmark::kMillisecond);

// Parses `count` numbers out of `memory` (its text with the 16 bytes before it and the 64
// after it that a parse may read) in pieces of the reader's buffer size, from one piece's
// stop to the next, by `parse(at, end, stored so far)`; returns how many it stored.
template <class Parse>
std::int32_t parseInPieces(const std::string& memory, std::int32_t count, Parse parse) {
    constexpr std::ptrdiff_t kPiece = 64 * 1024 - 80;
    const char* at = memory.data() + 16;
    const char* const end = memory.data() + memory.size() - 64;
    std::int32_t stored = 0;
    while (stored < count) {
        const char* const pieceEnd = end - at < kPiece ? end : at + kPiece;
        const stable_stretch::BlockParse parsed = parse(at, pieceEnd, stored);
        if (parsed.stored == 0) {
            break;
        }
        stored += parsed.stored;
        at = parsed.stop;
    }
    return stored;
}

// The block parse alone, ns per number by variant and shape: the values of each input
// already in memory, parsed in pieces of the reader's buffer size from one piece's stop to
// the next, with neither read(2) nor the one-at-a-time reads between the pieces. Against
// BM_ReadShape, it shows what the parse itself costs and what reading the file adds.
// range(0) is the variant as in BM_ReadShape (see blockVariant), range(1) the shape.
void BM_BlockParse(benchmark::State& state) {
    bool exists = false;
    const stable_stretch::BlockReader* const found = blockVariant(state.range(0), exists);
    if (found == nullptr) {
        state.SkipWithError("the processor does not run this variant");
        return;
    }
    const stable_stretch::BlockReader& variant = *found;
    const auto shape = static_cast<ReadShape>(state.range(1));
    const ShapedInputs& inputs = shapedInputs();
    // The text from the end of the count's line, with the 16 bytes before it and the 64 after
    // it that the parse may read; the query lines after the values are not asked for.
    std::ifstream file(inputs.paths[shape], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t first = text.find('\n');
    std::string memory(16, ' ');
    memory += text.substr(first);
    memory.append(64, ' ');
    const auto values = static_cast<std::int32_t>(inputs.numbers - 3);
    std::vector<std::int32_t> targets(static_cast<std::size_t>(values));
    for (auto _ : state) {
        const std::int32_t stored =
            parseInPieces(memory, values, [&](const char* at, const char* end, std::int32_t from) {
                return variant.parse(at, end, targets.data() + from, values - from, -2147483647 - 1,
                                     2147483647);
            });
        if (stored != values) {
            state.SkipWithError("the values were not parsed whole");
            break;
        }
        benchmark::DoNotOptimize(targets.data());
    }
    state.SetLabel(std::string("parse alone/") + variant.name + "/" + kReadShapeNames[shape]);
    countPerNumber(state, static_cast<std::size_t>(values));
}
BENCHMARK(BM_BlockParse)
    ->ArgsProduct({{2, 3, 4}, {kUniform, kWalk, kSmall, kSignedZeros}})
    ->Unit(benchmark::kMillisecond);

// A series as the series form reads it, 10^7 readings with two digits after the point as a
// logger writes them, against 10^7 integers of the same length in the e.in form: each the
// reading's text with its point replaced by a digit, so that the two files differ in those
// bytes only. Two shapes: a thermometer's walk (21.37, five or six characters) and
// readings spread over -999999.99 to 999999.99 (up to ten).
enum SeriesShape : int { kThermometer, kSpread, kSeriesShapes };
constexpr const char* kSeriesShapeNames[] = {"thermometer", "spread"};
constexpr std::size_t kSeriesLength = 10000000;

struct SeriesInputs {
    stable_stretch::testing::Sandbox sandbox;
    std::string decimals[kSeriesShapes];
    std::string integers[kSeriesShapes];

    SeriesInputs() {
        std::mt19937 random(2024);
        for (int shape = 0; shape < kSeriesShapes; ++shape) {
            std::string decimalText;
            std::string integerText = std::to_string(kSeriesLength) + "\n";
            std::int64_t hundredths = 2137;
            for (std::size_t i = 0; i < kSeriesLength; ++i) {
                if (shape == kThermometer) {
                    hundredths += static_cast<std::int64_t>(random() % 61) - 30;
                    hundredths = std::clamp<std::int64_t>(hundredths, -4000, 4500);
                } else {
                    hundredths = static_cast<std::int64_t>(random() % 199999999) - 99999999;
                }
                const std::int64_t whole = (hundredths < 0 ? -hundredths : hundredths) / 100;
                const std::int64_t cents = (hundredths < 0 ? -hundredths : hundredths) % 100;
                std::string reading(hundredths < 0 ? "-" : "");
                reading.append(std::to_string(whole)).append(".");
                reading.push_back(static_cast<char>('0' + cents / 10));
                reading.push_back(static_cast<char>('0' + cents % 10));
                reading.push_back('\n');
                decimalText += reading;
                reading[reading.find('.')] = '5';
                integerText += reading;
            }
            integerText += "1\n0\n";
            const std::string name = kSeriesShapeNames[shape];
            sandbox.writeFile(name + ".txt", decimalText);
            sandbox.writeFile(name + ".in", integerText);
            decimals[shape] = (sandbox.workDir() / (name + ".txt")).string();
            integers[shape] = (sandbox.workDir() / (name + ".in")).string();
        }
    }
};

const SeriesInputs& seriesInputs() {
    static const SeriesInputs inputs;
    return inputs;
}

// Reads a whole series as the series form does: mapped and read where it lies, the values
// straight into the engine's sequence table, grown as it fills, each block's pages mapped
// writable before it is parsed into them; the table is given back
// afterwards, so that every read starts from fresh memory. Returns how many it read, 0 if
// it failed.
std::size_t readDecimalSeries(const std::string& path, stable_stretch::DecimalParseFunction parse) {
    stable_stretch::bench::MappedRead input(path);
    if (input.fd < 0) {
        return 0;
    }
    std::size_t read = 0;
    {
        stable_stretch::DecimalSeriesReader series(input.reader, kSeriesLength,
                                                   stable_stretch::growSeries, nullptr,
                                                   stable_stretch::prepareSeries);
        series.useBlockParse(parse);
        read = series.readAll() == stable_stretch::SeriesOutcome::complete ? series.count() : 0;
    }
    stable_stretch::fitSequence(0);
    return read;
}

// The decimal and the integer block parse of one BlockVariant, each nullptr where the
// processor does not run it; none at all ("one at a time") unless asked.
struct SeriesParses {
    stable_stretch::DecimalParseFunction decimal = nullptr;
    stable_stretch::BlockParseFunction integer = nullptr;
    const char* name = "one at a time";
};

SeriesParses seriesParses(stable_stretch::BlockVariant wanted) {
    SeriesParses parses;
    for (const stable_stretch::DecimalParser* parser : stable_stretch::supportedDecimalParsers()) {
        if (parser->variant == wanted) {
            parses.decimal = parser->parse;
            parses.name = parser->name;
        }
    }
    for (const stable_stretch::BlockReader* parser : stable_stretch::supportedBlockReaders()) {
        if (parser->variant == wanted) {
            parses.integer = parser->parse;
        }
    }
    return parses;
}

// ns per number of the series read as decimals (range(0) 0) or as the e.in form's integers
// of the same length (1), range(1) the shape, range(2) the parse: -1 none (one number at a
// time), else the BlockVariant of the decimal and the integer parse alike.
void BM_ReadSeries(benchmark::State& state) {
    const bool decimal = state.range(0) == 0;
    const auto shape = static_cast<SeriesShape>(state.range(1));
    const SeriesInputs& inputs = seriesInputs();
    const std::string& path = decimal ? inputs.decimals[shape] : inputs.integers[shape];
    SeriesParses parses;
    if (state.range(2) >= 0) {
        parses = seriesParses(static_cast<stable_stretch::BlockVariant>(state.range(2)));
        if (parses.decimal == nullptr || parses.integer == nullptr) {
            state.SkipWithError("the processor does not run this variant");
            return;
        }
    }
    const stable_stretch::DecimalParseFunction decimalParse = parses.decimal;
    const stable_stretch::BlockParseFunction integerParse = parses.integer;
    const char* const name = parses.name;
    // Both forms read into fresh memory, as a program reading a series of any length does:
    // the series form into the engine's table, grown as it fills, the e.in form into a table
    // of the announced length whose pages are mapped by one call first, as the program's are.
    constexpr std::size_t kTable = kSeriesLength + 3;
    for (auto _ : state) {
        std::size_t read = 0;
        if (decimal) {
            read = readDecimalSeries(path, decimalParse) + 3;
        } else {
            const std::unique_ptr<std::int32_t[]> table(new std::int32_t[kTable]);
            stable_stretch::prefaultForWriting(table.get(), kTable * sizeof(std::int32_t));
            read = stable_stretch::bench::readInBulk(path, integerParse, {table.get(), kTable});
            benchmark::DoNotOptimize(table.get());
        }
        if (read != kTable) {
            state.SkipWithError("the input was not read whole");
            break;
        }
    }
    state.SetLabel(std::string("series/") + (decimal ? "decimals/" : "integers/") + name + "/" +
                   kSeriesShapeNames[shape]);
    countPerNumber(state, kSeriesLength);
}
BENCHMARK(BM_ReadSeries)
    ->ArgsProduct({{0, 1}, {kThermometer, kSpread}, {-1, 0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// The block parses alone over each series already in memory, into memory already written,
// in pieces of the reader's buffer size, as BM_BlockParse: range(0) 0 for the decimals (at
// scale 2), 1 for the integers, range(1) the shape, range(2) the parse's BlockVariant.
void BM_SeriesParse(benchmark::State& state) {
    const bool decimal = state.range(0) == 0;
    const auto shape = static_cast<SeriesShape>(state.range(1));
    const SeriesInputs& inputs = seriesInputs();
    const SeriesParses parses =
        seriesParses(static_cast<stable_stretch::BlockVariant>(state.range(2)));
    if (parses.decimal == nullptr || parses.integer == nullptr) {
        state.SkipWithError("the processor does not run this variant");
        return;
    }
    const stable_stretch::DecimalParseFunction decimalParse = parses.decimal;
    const stable_stretch::BlockParseFunction integerParse = parses.integer;
    const char* const name = parses.name;
    // The text from the white space before the first value (the end of the count's line),
    // with the 16 bytes before it and the 64 after it that the parse may read.
    std::ifstream file(decimal ? inputs.decimals[shape] : inputs.integers[shape], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::string memory(16, ' ');
    memory += decimal ? "\n" + text : text.substr(text.find('\n'));
    memory.append(64, ' ');
    std::vector<std::int32_t> targets(kSeriesLength);
    constexpr auto kValues = static_cast<std::int32_t>(kSeriesLength);
    for (auto _ : state) {
        const std::int32_t stored =
            parseInPieces(memory, kValues, [&](const char* at, const char* end, std::int32_t from) {
                return decimal ? decimalParse(at, end, targets.data() + from, kValues - from, 2)
                               : integerParse(at, end, targets.data() + from, kValues - from,
                                              -2147483647 - 1, 2147483647);
            });
        if (stored != kValues) {
            state.SkipWithError("the values were not parsed whole");
            break;
        }
        benchmark::DoNotOptimize(targets.data());
    }
    state.SetLabel(std::string("series parse alone/") + (decimal ? "decimals/" : "integers/") +
                   name + "/" + kSeriesShapeNames[shape]);
    countPerNumber(state, kSeriesLength);
}
BENCHMARK(BM_SeriesParse)
    ->ArgsProduct({{0, 1}, {kThermometer, kSpread}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// A value in hundredths as the series form writes it: 2137 as "21.37", -5 as "-0.05".
std::string asHundredths(std::int64_t value) {
    const std::int64_t size = value < 0 ? -value : value;
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(size / 100);
    text += '.';
    text += static_cast<char>('0' + size % 100 / 10);
    text += static_cast<char>('0' + size % 10);
    return text;
}

// A full-capacity input of one shape in both forms: "e.in" with one query at the shape's
// typical tolerance, and the same values as decimals in hundredths, one a line, in
// "series.txt", with that tolerance in hundredths too (the same answer).
struct BothForms {
    stable_stretch::testing::Sandbox sandbox;
    std::string tolerance;  // as the series form's -t takes it
    bool sameAnswers = false;

    explicit BothForms(Shape shape) {
        const std::vector<std::int32_t> values =
            stable_stretch::tools::makeSequence(shape, kFullLength, 1);
        const std::int32_t typical = stable_stretch::tools::typicalTolerance(shape);
        sandbox.writeFile("e.in", stable_stretch::tools::formatInput(values, {typical}));
        std::string series;
        series.reserve(13 * values.size());
        for (const std::int32_t value : values) {
            series += asHundredths(value);
            series += '\n';
        }
        sandbox.writeFile("series.txt", series);
        tolerance = asHundredths(typical);
        // Both forms must give the same answer, or the rows would compare different work.
        const std::string directory = sandbox.workDir().string();
        sameAnswers = stable_stretch::bench::runIn({STABLE_STRETCH_PROGRAM}, directory) == 0 &&
                      stable_stretch::bench::runIn(
                          {STABLE_STRETCH_PROGRAM, "-t", tolerance, "series.txt", "series.out"},
                          directory) == 0 &&
                      !sandbox.readFile("e.out").empty() &&
                      sandbox.readFile("e.out") == sandbox.readFile("series.out");
    }
};

// The whole process on a full-capacity input with one query: range(0) the program (0 this
// one, 1 the practised alternative, 2 the process that only reads the bytes), range(1)
// the shape (uniform or walk), range(2) the form (0 the e.in form, 1 the series form: the
// same values in hundredths, `stable_stretch -t TOL series.txt series.out`, and the floor
// reading that file; the practised program reads only the e.in form).
void BM_WholeProcess(benchmark::State& state) {
    constexpr const char* kNames[] = {"program", "practised", "read_only"};
    const auto which = static_cast<std::size_t>(state.range(0));
    const Shape shape = state.range(1) == 0 ? Shape::uniform : Shape::walk;
    const bool series = state.range(2) != 0;
    static const BothForms inputs[] = {BothForms(Shape::uniform), BothForms(Shape::walk)};
    const BothForms& input = inputs[state.range(1)];
    if (!input.sameAnswers) {
        state.SkipWithError("the two forms did not give the same answer");
        return;
    }
    std::vector<std::string> words;
    if (which == 0) {
        words = series ? std::vector<std::string>{STABLE_STRETCH_PROGRAM, "-t", input.tolerance,
                                                  "series.txt", "series.out"}
                       : std::vector<std::string>{STABLE_STRETCH_PROGRAM};
    } else if (which == 1) {
        words = {STABLE_STRETCH_PRACTISED};
    } else {
        words = series ? std::vector<std::string>{STABLE_STRETCH_READ_ONLY, "series.txt"}
                       : std::vector<std::string>{STABLE_STRETCH_READ_ONLY};
    }
    const std::string directory = input.sandbox.workDir().string();
    for (auto _ : state) {
        if (stable_stretch::bench::runIn(words, directory) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    state.SetLabel(std::string("process/") + (series ? "series/" : "e.in/") + kNames[which] + "/" +
                   (shape == Shape::uniform ? "uniform" : "walk"));
}
BENCHMARK(BM_WholeProcess)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0}})
    ->ArgsProduct({{0, 2}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak resident memory of the whole runs above, uniform values: range(0) the form (0 e.in,
// 1 series), range(1) the threads (0 the default, else --threads=N).
void BM_WholeProcessPeak(benchmark::State& state) {
    const bool series = state.range(0) != 0;
    static const BothForms input(Shape::uniform);
    if (!input.sameAnswers) {
        state.SkipWithError("the two forms did not give the same answer");
        return;
    }
    std::vector<std::string> command{STABLE_STRETCH_PROGRAM};
    if (state.range(1) > 0) {
        command.push_back("--threads=" + std::to_string(state.range(1)));
    }
    if (series) {
        command.insert(command.end(), {"-t", input.tolerance, "series.txt", "series.out"});
    }
    stable_stretch::bench::reportPeakMemory(state, input.sandbox, true, command);
    state.SetLabel(std::string("peak/") + (series ? "series/" : "e.in/") +
                   (state.range(1) > 0 ? "T" + std::to_string(state.range(1)) : "default") +
                   "/uniform");
}
BENCHMARK(BM_WholeProcessPeak)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak resident memory of a full-capacity run whose query count is written with 10^8
// leading zeros: a digit run of any length must cost the reader nothing.
void BM_PeakMemoryLongDigitRun(benchmark::State& state) {
    const stable_stretch::testing::Sandbox sandbox;
    const std::vector<std::int32_t> tolerances = {
        stable_stretch::tools::typicalTolerance(Shape::uniform)};
    std::string text = stable_stretch::tools::formatInput(
        stable_stretch::tools::makeSequence(Shape::uniform, kFullLength, 1), tolerances);
    // The text ends with the query count's line and the tolerance's.
    const std::size_t toleranceLine = text.rfind('\n', text.size() - 2) + 1;
    const std::size_t countLine = text.rfind('\n', toleranceLine - 2) + 1;
    constexpr std::size_t kZeros = 100000000;
    text.insert(countLine, kZeros, '0');
    sandbox.writeFile("e.in", text);
    stable_stretch::bench::reportPeakMemory(state, sandbox, true);
    state.SetLabel("query count after 10^8 zeros");
}
BENCHMARK(BM_PeakMemoryLongDigitRun)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
