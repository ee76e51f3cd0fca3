// Reading a full-capacity "e.in" with the program's number reader (alone, and through the
// locator that places warnings) and with scanf("%d"), per number, and the peak memory of a run
// whose input holds a very long digit run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_setup.hpp"
#include "driver/input_locator.hpp"
#include "driver/number_reader.hpp"
#include "input_shapes.hpp"
#include "support/sandbox.hpp"
#include "window/min_max_stack.hpp"

namespace {

using stable_stretch::kStackCapacity;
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
            "e.in", stable_stretch::tools::formatInput(
                        stable_stretch::tools::makeSequence(Shape::uniform, kStackCapacity, 1),
                        tolerances));
        numbers = 2 + kStackCapacity + tolerances.size();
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

// Peak resident memory of a full-capacity run whose query count is written with 10^8
// leading zeros: a digit run of any length must cost the reader nothing.
void BM_PeakMemoryLongDigitRun(benchmark::State& state) {
    const stable_stretch::testing::Sandbox sandbox;
    const std::vector<std::int32_t> tolerances = {
        stable_stretch::tools::typicalTolerance(Shape::uniform)};
    std::string text = stable_stretch::tools::formatInput(
        stable_stretch::tools::makeSequence(Shape::uniform, kStackCapacity, 1), tolerances);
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
