// Answering batches of queries through the answer table against one sweep per query, on
// full-capacity sequences of every shape, for every order of tolerances and batch size; and
// the cost of a repeated query with its line. Prints Google Benchmark's table, then the
// medians side by side with their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_setup.hpp"
#include "driver/line_writer.hpp"
#include "input_shapes.hpp"
#include "support/brute_force.hpp"
#include "support/tolerance_orders.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/query_answers.hpp"
#include "window/window_scan.hpp"

namespace {

using stable_stretch::testing::ToleranceOrder;
using stable_stretch::tools::kFullLength;
using stable_stretch::tools::Shape;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 2026;
constexpr std::size_t kMostQueries = 10000;
constexpr std::size_t kBatchSizes[] = {10, 100, 1000, 10000};
// The usual shapes, and two trends: one rising under noise, one whose slope flattens.
constexpr Shape kShapes[] = {Shape::uniform,  Shape::walk,  Shape::sorted, Shape::sawtooth,
                             Shape::constant, Shape::drift, Shape::sqrt};

const std::vector<std::int32_t>& sequenceOf(Shape shape) {
    static std::map<Shape, std::vector<std::int32_t>> made;
    auto found = made.find(shape);
    if (found == made.end()) {
        found =
            made.emplace(shape, stable_stretch::tools::makeSequence(shape, kFullLength, 1)).first;
    }
    return found->second;
}

std::int32_t wholeRangeOf(Shape shape) {
    const auto [smallest, largest] =
        std::minmax_element(sequenceOf(shape).begin(), sequenceOf(shape).end());
    return *largest - *smallest;
}

// One batch: the tolerances in the order asked, and the name of the multiset of tolerances,
// which decides what one sweep per query costs (orders of the same tolerances share it).
struct Batch {
    std::string order;
    std::string multiset;
    std::vector<std::int32_t> tolerances;
};

// The orders measured. Random, increasing and decreasing are the first `count` of the same
// draws; "pairs" is the adversary of the interval ends: each answer asked twice, at t and
// t + 1, in increasing order, and never again.
std::vector<Batch> batchesOf(Shape shape, std::size_t count) {
    namespace t = stable_stretch::testing;
    const std::int32_t range = wholeRangeOf(shape);
    const std::vector<std::int32_t> draws =
        t::makeToleranceOrder(ToleranceOrder::random, kMostQueries, range, kSeed);
    std::vector<std::int32_t> first(draws.begin(),
                                    draws.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<Batch> batches{{"random", "drawn", first}};
    std::sort(first.begin(), first.end());
    batches.push_back({"increasing", "drawn", first});
    batches.push_back({"decreasing", "drawn", {first.rbegin(), first.rend()}});
    batches.push_back({"repeated", "repeated",
                       t::makeToleranceOrder(ToleranceOrder::repeated, count, range, kSeed)});
    batches.push_back({"classes", "classes",
                       t::makeToleranceOrder(ToleranceOrder::classes, count, range, kSeed)});
    std::vector<std::int32_t> halves(draws.begin(),
                                     draws.begin() + static_cast<std::ptrdiff_t>(count / 2));
    std::sort(halves.begin(), halves.end());
    std::vector<std::int32_t> pairs;
    for (const std::int32_t tolerance : halves) {
        pairs.push_back(tolerance);
        pairs.push_back(tolerance + 1);
    }
    batches.push_back({"pairs", "pairs", pairs});
    return batches;
}

std::string rowName(const char* kind, Shape shape, const std::string& what, std::size_t count) {
    return std::string(kind) + "/" + std::string(stable_stretch::tools::shapeName(shape)) + "/" +
           what + "/" + std::to_string(count);
}

// The program's way: its answerer prepared afresh, then every query through it.
void tableBenchmark(benchmark::State& state, Shape shape, const Batch& batch) {
    stable_stretch::testing::loadSequence(sequenceOf(shape));
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        stable_stretch::prepareAnswers();
        for (const std::int32_t tolerance : batch.tolerances) {
            benchmark::DoNotOptimize(stable_stretch::answerQuery(tolerance));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const stable_stretch::AnswerCounts& counts = stable_stretch::programAnswerer().counts();
    state.counters["sweeps"] = static_cast<double>(counts.sweeps);
    state.counters["ends"] = static_cast<double>(counts.ends);
    state.counters["refused"] = static_cast<double>(counts.refused);
    state.counters["intervals"] =
        static_cast<double>(stable_stretch::programAnswerer().table().size());
    state.SetLabel(rowName("table", shape, batch.order, batch.tolerances.size()));
}

// One sweep per query, as the program did before the table: each distinct tolerance is swept
// once and counted as often as it is asked, since a sweep's time depends on its tolerance
// alone.
void sweepsBenchmark(benchmark::State& state, Shape shape, const Batch& batch) {
    stable_stretch::testing::loadSequence(sequenceOf(shape));
    std::map<std::int32_t, int> asked;
    for (const std::int32_t tolerance : batch.tolerances) {
        ++asked[tolerance];
    }
    for (auto _ : state) {
        double seconds = 0;
        for (const auto& [tolerance, times] : asked) {
            const Clock::time_point start = Clock::now();
            benchmark::DoNotOptimize(stable_stretch::scanLongestWindow(tolerance));
            seconds += times * std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
    }
    state.SetLabel(rowName("sweeps", shape, batch.multiset, batch.tolerances.size()));
}

void registerBatches() {
    for (const Shape shape : kShapes) {
        for (const std::size_t count : kBatchSizes) {
            // Small batches take milliseconds, where a shared machine's noise weighs most.
            const int repetitions = count <= 100 ? 15 : count <= 1000 ? 7 : 5;
            std::map<std::string, bool> swept;
            for (const Batch& batch : batchesOf(shape, count)) {
                benchmark::RegisterBenchmark(rowName("BM_Table", shape, batch.order, count).c_str(),
                                             tableBenchmark, shape, batch)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(repetitions)
                    ->Unit(benchmark::kMillisecond);
                if (!swept[batch.multiset]) {
                    swept[batch.multiset] = true;
                    benchmark::RegisterBenchmark(
                        rowName("BM_Sweeps", shape, batch.multiset, count).c_str(), sweepsBenchmark,
                        shape, batch)
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Repetitions(repetitions)
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
}

// A query whose tolerance repeats the last one, and its line: what every query costs once the
// input has ended. The line goes to /dev/null through the program's line writer.
void BM_RepeatedQuery(benchmark::State& state) {
    stable_stretch::testing::loadSequence(sequenceOf(Shape::uniform));
    stable_stretch::prepareAnswers();
    const int sink = open("/dev/null", O_WRONLY);
    static char buffer[stable_stretch::LineWriter::kBufferSize];
    stable_stretch::LineWriter writer(sink, buffer);
    const std::int32_t tolerance = stable_stretch::tools::typicalTolerance(Shape::uniform);
    for (auto _ : state) {
        const stable_stretch::AnswerPair answer = stable_stretch::answerQuery(tolerance);
        writer.writePair(answer.first, answer.last);
    }
    writer.flush();
    close(sink);
    state.SetLabel("repeated/line");
}
BENCHMARK(BM_RepeatedQuery);

// Two stored tolerances in turn, so that each is a binary search, with the line.
void BM_StoredQuery(benchmark::State& state) {
    stable_stretch::testing::loadSequence(sequenceOf(Shape::uniform));
    stable_stretch::prepareAnswers();
    const std::vector<std::int32_t> tolerances = stable_stretch::testing::makeToleranceOrder(
        ToleranceOrder::random, kMostQueries, wholeRangeOf(Shape::uniform), kSeed);
    for (const std::int32_t tolerance : tolerances) {
        stable_stretch::answerQuery(tolerance);
    }
    const int sink = open("/dev/null", O_WRONLY);
    static char buffer[stable_stretch::LineWriter::kBufferSize];
    stable_stretch::LineWriter writer(sink, buffer);
    std::size_t next = 0;
    for (auto _ : state) {
        const stable_stretch::AnswerPair answer = stable_stretch::answerQuery(tolerances[next]);
        writer.writePair(answer.first, answer.last);
        next = next + 1 == tolerances.size() ? 0 : next + 1;
    }
    writer.flush();
    close(sink);
    state.counters["intervals"] =
        static_cast<double>(stable_stretch::programAnswerer().table().size());
    state.SetLabel("stored/line");
}
BENCHMARK(BM_StoredQuery);

// The line alone.
void BM_LineOnly(benchmark::State& state) {
    const int sink = open("/dev/null", O_WRONLY);
    static char buffer[stable_stretch::LineWriter::kBufferSize];
    stable_stretch::LineWriter writer(sink, buffer);
    for (auto _ : state) {
        writer.writePair(123456, 123476);
    }
    writer.flush();
    close(sink);
    state.SetLabel("line");
}
BENCHMARK(BM_LineOnly);

// Keeps every median, to print the rows side by side at the end.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median" || run.report_label.empty()) {
                continue;
            }
            Row& row = rows_[run.report_label];
            row.milliseconds = run.GetAdjustedRealTime();
            row.nanoseconds = run.GetAdjustedRealTime();  // in the run's own unit
            for (const char* name : {"sweeps", "ends", "refused", "intervals"}) {
                const auto found = run.counters.find(name);
                if (found != run.counters.end()) {
                    row.counters[name] = found->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf(
            "\nmedians: table = through the answer table, sweeps = one sweep per query; "
            "ms for the whole batch\n");
        std::printf("%-9s %-11s %6s %10s %10s %8s %7s %6s %8s %9s\n", "shape", "order", "Q",
                    "table", "sweeps", "sweeps/", "swept", "ends", "refused", "intervals");
        std::printf("%-9s %-11s %6s %10s %10s %8s\n", "", "", "", "", "", "table");
        for (const Shape shape : kShapes) {
            for (const std::size_t count : kBatchSizes) {
                for (const Batch& batch : batchesOf(shape, count)) {
                    const auto table = rows_.find(rowName("table", shape, batch.order, count));
                    const auto sweeps = rows_.find(rowName("sweeps", shape, batch.multiset, count));
                    if (table == rows_.end() || sweeps == rows_.end()) {
                        continue;
                    }
                    const Row& t = table->second;
                    std::printf("%-9s %-11s %6zu %10.2f %10.2f %8.2f %7.0f %6.0f %8.0f %9.0f\n",
                                std::string(stable_stretch::tools::shapeName(shape)).c_str(),
                                batch.order.c_str(), count, t.milliseconds,
                                sweeps->second.milliseconds,
                                sweeps->second.milliseconds / t.milliseconds, t.counter("sweeps"),
                                t.counter("ends"), t.counter("refused"), t.counter("intervals"));
                }
            }
        }
        for (const char* label : {"repeated/line", "stored/line", "line"}) {
            const auto found = rows_.find(label);
            if (found != rows_.end()) {
                std::printf("%-14s %8.1f ns a query\n", label, found->second.nanoseconds);
            }
        }
    }

private:
    struct Row {
        double milliseconds = 0;
        double nanoseconds = 0;
        std::map<std::string, double> counters;
        [[nodiscard]] double counter(const std::string& name) const {
            const auto found = counters.find(name);
            return found != counters.end() ? found->second : 0.0;
        }
    };
    std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    stable_stretch::bench::initializeInterleaved(argc, argv, 5);
    registerBatches();
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
