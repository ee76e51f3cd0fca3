// The length axis: the sweep over the grid's main shapes and the reading at 600010, 10^7 and
// 10^8 values; the one-query whole run on the walk from 10^3 to 10^8 values at the default
// thread count and at one thread, the practised program sized from n beside them, and the
// peak memory of each. Prints Google Benchmark's table, then a summary.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_setup.hpp"
#include "bulk_read.hpp"
#include "input_shapes.hpp"
#include "support/brute_force.hpp"
#include "support/sandbox.hpp"
#include "window/window_scan.hpp"

namespace {

using stable_stretch::tools::Shape;

constexpr std::int64_t kLengths[] = {600010, 10000000, 100000000};
// The whole runs' lengths: every power of ten a user's series may have, up to 10^8.
constexpr std::int64_t kWholeLengths[] = {1000, 10000, 100000, 1000000, 10000000, 100000000};
// Who runs a whole run: the program as a user runs it, the program at --threads=1, and the
// practised program.
enum Runner : int { kDefaultThreads, kOneThread, kPractised };
constexpr const char* kRunnerNames[] = {"default", "T1", "practised"};
// The grid's shapes that tell the regimes apart: noise, the walk, a sorted sequence, trends.
constexpr Shape kShapes[] = {Shape::uniform, Shape::walk, Shape::sorted, Shape::drift, Shape::sqrt};

std::string nameOf(Shape shape) { return std::string(stable_stretch::tools::shapeName(shape)); }

// The sequence of `shape` and `length`, made once (2.2 GB for every shape and length): the
// interleaved repetitions come back to each many times.
const std::vector<std::int32_t>& sequenceOf(Shape shape, std::int64_t length) {
    static std::map<std::pair<Shape, std::int64_t>, std::vector<std::int32_t>> made;
    auto [at, added] = made.try_emplace({shape, length});
    if (added) {
        at->second =
            stable_stretch::tools::makeSequence(shape, static_cast<std::size_t>(length), 1);
    }
    return at->second;
}

void BM_LengthSweep(benchmark::State& state, Shape shape, std::int64_t length,
                    std::int32_t tolerance) {
    stable_stretch::testing::loadSequence(sequenceOf(shape, length));
    stable_stretch::AnswerPair answer{1, 0};
    for (auto _ : state) {
        answer = stable_stretch::scanLongestWindow(tolerance);
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel("length/sweep/" + nameOf(shape) + "/" + std::to_string(tolerance) + "/" +
                   std::to_string(length));
    state.counters["s_per_value"] = benchmark::Counter(
        static_cast<double>(length),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// An "e.in" of `shape` and `length` with the given tolerances, in a sandbox of its own, written
// once (some 4 GB on disk for all of them).
struct InputFile {
    stable_stretch::testing::Sandbox sandbox;
    std::string path;
    std::size_t numbers = 0;
};

const InputFile& inputOf(Shape shape, std::int64_t length,
                         const std::vector<std::int32_t>& tolerances) {
    static std::map<std::string, std::unique_ptr<InputFile>> made;
    std::ostringstream key;
    key << nameOf(shape) << "/" << length;
    for (const std::int32_t t : tolerances) {
        key << "/" << t;
    }
    std::unique_ptr<InputFile>& file = made[key.str()];
    if (file == nullptr) {
        file = std::make_unique<InputFile>();
        const std::vector<std::int32_t>& values = sequenceOf(shape, length);
        const std::string e_in = (file->sandbox.workDir() / "e.in").string();
        std::FILE* out = std::fopen(e_in.c_str(), "w");
        stable_stretch::tools::formatInputInPieces(
            values, tolerances,
            [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
        // On disk before any run is timed: a run that reads a file still being written back
        // shares the processors and the memory with the writeback.
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
        file->path = e_in;
        file->numbers = 2 + values.size() + tolerances.size();
    }
    return *file;
}

void BM_LengthRead(benchmark::State& state, Shape shape, std::int64_t length) {
    const InputFile& input = inputOf(shape, length, {0});
    std::vector<std::int32_t> numbers(input.numbers);
    for (auto _ : state) {
        if (stable_stretch::bench::readInBulk(input.path, stable_stretch::activeBlockReader().parse,
                                              numbers) != input.numbers) {
            state.SkipWithError("the input was not read whole");
            break;
        }
        benchmark::DoNotOptimize(numbers.data());
    }
    state.SetLabel("length/read/" + nameOf(shape) + "/" + std::to_string(length));
    state.counters["s_per_value"] = benchmark::Counter(
        static_cast<double>(input.numbers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The command a runner runs in the input's directory, on "e.in" into "e.out".
std::vector<std::string> commandOf(Runner runner) {
    switch (runner) {
        case kOneThread:
            return {stable_stretch::testing::Sandbox::programPath(), "--threads=1"};
        case kPractised:
            return {STABLE_STRETCH_PRACTISED};
        default:
            return {stable_stretch::testing::Sandbox::programPath()};
    }
}

std::string wholeLabel(const char* what, Runner runner, std::int64_t length) {
    return std::string("length/") + what + "/" + kRunnerNames[runner] + "/" +
           std::to_string(length);
}

// One query on the walk at its typical tolerance, the whole process started by posix_spawn
// (a fork of this process, which holds gigabytes of sequences, would weigh on the small
// runs).
void BM_LengthWholeRun(benchmark::State& state, Runner runner, std::int64_t length) {
    const InputFile& input =
        inputOf(Shape::walk, length, {stable_stretch::tools::typicalTolerance(Shape::walk)});
    const std::vector<std::string> command = commandOf(runner);
    const std::string directory = input.sandbox.workDir().string();
    for (auto _ : state) {
        if (stable_stretch::bench::runIn(command, directory) != 0 ||
            input.sandbox.readFile("e.out").empty()) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    state.SetLabel(wholeLabel("whole", runner, length));
}

void BM_LengthPeak(benchmark::State& state, Runner runner, std::int64_t length) {
    const InputFile& input =
        inputOf(Shape::walk, length, {stable_stretch::tools::typicalTolerance(Shape::walk)});
    stable_stretch::bench::reportPeakMemory(state, input.sandbox, true, commandOf(runner));
    state.SetLabel(wholeLabel("peak", runner, length));
}

void registerAll() {
    for (const std::int64_t length : kLengths) {
        std::string at = "/";
        at += std::to_string(length);
        for (const Shape shape : kShapes) {
            for (const std::int32_t t : stable_stretch::tools::kGridTolerances) {
                benchmark::RegisterBenchmark(
                    ("BM_LengthSweep/" + nameOf(shape) + "/" + std::to_string(t) + at).c_str(),
                    BM_LengthSweep, shape, length, t)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.05);
            }
        }
        for (const Shape shape : {Shape::uniform, Shape::walk}) {
            benchmark::RegisterBenchmark(("BM_LengthRead/" + nameOf(shape) + at).c_str(),
                                         BM_LengthRead, shape, length)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const std::int64_t length : kWholeLengths) {
        for (const Runner runner : {kDefaultThreads, kOneThread, kPractised}) {
            const std::string run =
                std::string(kRunnerNames[runner]) + "/walk/" + std::to_string(length);
            benchmark::RegisterBenchmark(("BM_LengthWholeRun/" + run).c_str(), BM_LengthWholeRun,
                                         runner, length)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("BM_LengthPeak/" + run).c_str(), BM_LengthPeak, runner,
                                         length)
                ->Iterations(1)
                ->Repetitions(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

// The medians, and the summary printed from them at the end.
class Summary : public stable_stretch::bench::MedianReporter {
public:
    void print() const {
        std::printf("\n");
        stable_stretch::bench::printMachine();
        std::printf("\nsweep, ns per value, and each length's time over 600010's\n");
        std::printf("%-8s %10s", "shape", "tolerance");
        for (const std::int64_t length : kLengths) {
            std::printf(" %10lld", static_cast<long long>(length));
        }
        std::printf(" %9s %9s\n", "1e7/6e5", "1e8/6e5");
        double worst[2] = {0, 0};
        for (const Shape shape : kShapes) {
            for (const std::int32_t t : stable_stretch::tools::kGridTolerances) {
                const std::string cell = "length/sweep/" + nameOf(shape) + "/" + std::to_string(t);
                std::printf("%-8s %10d", nameOf(shape).c_str(), t);
                for (const std::int64_t length : kLengths) {
                    std::printf(" %10.3f", find(cell + "/" + std::to_string(length)));
                }
                const double base = find(cell + "/600010");
                for (int i = 0; i < 2; ++i) {
                    const double ratio =
                        base > 0 ? find(cell + "/" + std::to_string(kLengths[i + 1])) / base : 0;
                    worst[i] = std::max(worst[i], ratio);
                    std::printf(" %9.2f", ratio);
                }
                std::printf("\n");
            }
        }
        std::printf("worst cell: 1e7/6e5 %.2f, 1e8/6e5 %.2f\n", worst[0], worst[1]);
        std::printf("\nreading, ns per number\n");
        for (const Shape shape : {Shape::uniform, Shape::walk}) {
            const std::string cell = "length/read/" + nameOf(shape) + "/";
            std::printf("%-8s", nameOf(shape).c_str());
            for (const std::int64_t length : kLengths) {
                std::printf(" %lld: %.3f", static_cast<long long>(length),
                            find(cell + std::to_string(length)));
            }
            std::printf("  1e8/6e5 %.2f\n", find(cell + "100000000") / find(cell + "600010"));
        }
        std::printf("\nwhole run, one query on the walk, median ms, and peak resident MiB\n");
        for (const std::int64_t length : kWholeLengths) {
            std::printf("%10lld", static_cast<long long>(length));
            for (const Runner runner : {kDefaultThreads, kOneThread, kPractised}) {
                std::printf("  %s %9.1f ms %8.1f MiB", kRunnerNames[runner],
                            find(wholeLabel("whole", runner, length)),
                            peak(wholeLabel("peak", runner, length)));
            }
            const double program = find(wholeLabel("whole", kDefaultThreads, length));
            std::printf("  practised/default %6.2f\n",
                        program > 0 ? find(wholeLabel("whole", kPractised, length)) / program : 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    stable_stretch::bench::initializeInterleaved(argc, argv, 5);
    registerAll();
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
