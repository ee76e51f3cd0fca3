// The thread axis: whole runs at 1, 2, ... threads (up to the processors this process may run
// on, 8 at most) for one query at 10^7, 3x10^7 and 10^8 values and for 200 distinct tolerances
// on sorted values at 600010 and 10^7, the practised program sized from n beside them. Prints
// Google Benchmark's table, then each run's speedup over one thread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_setup.hpp"
#include "input_shapes.hpp"
#include "processor/work_team.hpp"
#include "support/sandbox.hpp"

namespace {

using stable_stretch::tools::Shape;

// One input of the axis: its data, length and tolerances, and the name the summary gives it.
struct Workload {
    std::string name;
    Shape shape;
    std::int64_t length;
    std::vector<std::int32_t> tolerances;
};

std::vector<Workload> workloads() {
    std::vector<Workload> made;
    const std::int32_t walkTolerance = stable_stretch::tools::typicalTolerance(Shape::walk);
    for (const std::int64_t length : {10000000LL, 30000000LL, 100000000LL}) {
        made.push_back({"one query, walk", Shape::walk, length, {walkTolerance}});
    }
    // Sorted values: no stored answer spares another tolerance its sweep.
    std::vector<std::int32_t> distinct =
        stable_stretch::tools::makeTolerances(Shape::sorted, 200, 7);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (std::int32_t extra = 1; distinct.size() < 200; ++extra) {
        distinct.push_back(distinct.back() - extra);  // never found equal after sorting
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    }
    for (const std::int64_t length : {600010LL, 10000000LL}) {
        made.push_back({"200 distinct, sorted", Shape::sorted, length, distinct});
    }
    return made;
}

// The "e.in" of a workload, in a sandbox of its own, written once.
struct InputFile {
    stable_stretch::testing::Sandbox sandbox;
};

const InputFile& inputOf(const Workload& work) {
    static std::map<std::string, std::unique_ptr<InputFile>> made;
    std::unique_ptr<InputFile>& file = made[work.name + "/" + std::to_string(work.length)];
    if (file == nullptr) {
        file = std::make_unique<InputFile>();
        const std::vector<std::int32_t> values = stable_stretch::tools::makeSequence(
            work.shape, static_cast<std::size_t>(work.length), 1);
        const std::string e_in = (file->sandbox.workDir() / "e.in").string();
        std::FILE* out = std::fopen(e_in.c_str(), "w");
        stable_stretch::tools::formatInputInPieces(
            values, work.tolerances,
            [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
        // On disk before any run is timed: a run that reads a file still being written back
        // shares the processors and the memory with the writeback.
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
    }
    return *file;
}

std::string labelOf(const Workload& work, int threads) {
    return work.name + "/" + std::to_string(work.length) + "/" +
           (threads > 0 ? std::to_string(threads) : std::string("practised"));
}

// The whole program at `threads` threads, or the practised program for 0.
void BM_ThreadsWholeRun(benchmark::State& state, const Workload& work, int threads) {
    const InputFile& input = inputOf(work);
    for (auto _ : state) {
        const stable_stretch::testing::RunResult result =
            threads > 0
                ? input.sandbox.runWith({"--threads=" + std::to_string(threads), "e.in", "e.out"})
                : input.sandbox.runCommand({STABLE_STRETCH_PRACTISED});
        if (result.exitStatus != 0 || input.sandbox.readFile("e.out").empty()) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    state.SetLabel(labelOf(work, threads));
}

int mostThreads() { return std::min(8, std::max(1, stable_stretch::availableProcessors())); }

// The medians, and the speedups printed from them at the end.
class Summary : public stable_stretch::bench::MedianReporter {
public:
    void print(const std::vector<Workload>& all) const {
        std::printf("\n");
        stable_stretch::bench::printMachine();
        std::printf("processors this process may run on: %d\n",
                    stable_stretch::availableProcessors());
        std::printf("\nwhole run, median ms, and speedup over one thread\n");
        for (const Workload& work : all) {
            const double one = find(labelOf(work, 1));
            std::printf("%-22s %10lld", work.name.c_str(), static_cast<long long>(work.length));
            for (int threads = 1; threads <= mostThreads(); ++threads) {
                const double time = find(labelOf(work, threads));
                std::printf("  T%d %8.1f (%4.2fx)", threads, time, time > 0 ? one / time : 0);
            }
            const double practised = find(labelOf(work, 0));
            const double fastest = find(labelOf(work, mostThreads()));
            std::printf("  practised %8.1f (%5.1fx one thread, %5.1fx all)\n", practised,
                        one > 0 ? practised / one : 0, fastest > 0 ? practised / fastest : 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    stable_stretch::bench::initializeInterleaved(argc, argv, 5);
    static const std::vector<Workload> all = workloads();
    for (const Workload& work : all) {
        for (int threads = 0; threads <= mostThreads(); ++threads) {
            benchmark::RegisterBenchmark(("BM_ThreadsWholeRun/" + labelOf(work, threads)).c_str(),
                                         BM_ThreadsWholeRun, work, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
        }
    }
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print(all);
    benchmark::Shutdown();
    return 0;
}
