// Sweep time per value of the window scan against its alternatives, and whole-program runs.
// Prints Google Benchmark's table, then the medians side by side with the ratios.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_setup.hpp"
#include "fixed_deque_scan.hpp"
#include "input_shapes.hpp"
#include "monotonic_deque_scan.hpp"
#include "support/brute_force.hpp"
#include "support/reference_scan.hpp"
#include "support/sandbox.hpp"
#include "support/single_step_scan.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/window_scan.hpp"

namespace {

using stable_stretch::AnswerPair;
using stable_stretch::tools::kFullLength;
using stable_stretch::tools::Shape;

// A way to answer one query, named as the summary's rows name it.
struct Sweep {
    // The first segment of every benchmark name and label, so the summary finds a sweep's medians
    // by this string; the columns built in printSummary and printGrid must use the same names.
    std::string name;
    // The sweeps take only the tolerance, so the sequence they answer on must already be loaded;
    // sweepBenchmark calls loadShape before the first run.
    std::function<AnswerPair(std::int32_t)> run;
};

// The program's own sweep (dispatched to the fastest kernel), each kernel variant this
// processor runs, and the alternatives it is measured against.
std::vector<Sweep> allSweeps() {
    // registerGrid drops "single", "reference" and "deque" by name, so renaming them here changes
    // which sweeps the grid measures.
    std::vector<Sweep> sweeps{
        {"scan", [](std::int32_t t) { return stable_stretch::scanLongestWindow(t); }},
        {"single",
         [](std::int32_t t) { return stable_stretch::testing::singleStepScanLongestWindow(t); }},
        {"reference",
         [](std::int32_t t) { return stable_stretch::testing::referenceScanLongestWindow(t); }},
        {"deque",
         [](std::int32_t t) {
             // The deque alternatives read the program's sequence and its length directly, so they
             // pick up whichever sequence loadShape last loaded.
             return stable_stretch::bench::monotonicDequeScan(stable_stretch::sequence,
                                                              stable_stretch::sequenceLength, t);
         }},
        {"practised",
         [](std::int32_t t) {
             return stable_stretch::bench::fixedDequeScan(stable_stretch::sequence,
                                                          stable_stretch::sequenceLength, t);
         }},
    };
    // One sweep per kernel variant this processor supports, so the number of rows registered and
    // of columns printed differs from machine to machine.
    for (const stable_stretch::BulkWindowOps* ops : stable_stretch::supportedBulkWindowOps()) {
        sweeps.push_back({ops->name, [ops](std::int32_t t) {
                              return ops->sweep(t, std::numeric_limits<std::int32_t>::max());
                          }});
    }
    // Returned by value and rebuilt on each call; RegisterBenchmark keeps its own copy of each
    // Sweep, so the vector may be dropped after registration.
    return sweeps;
}

// Loads the sequence of `shape` and `length`, made once: the interleaved repetitions come
// back to the same sequences many times.
void loadShape(Shape shape, std::size_t length) {
    // Entries are never erased, so every shape and length asked for stays in memory until the
    // process ends.
    static std::map<std::pair<Shape, std::size_t>, std::vector<std::int32_t>> made;
    // Inserts an empty vector only for a new key; `added` is true just that once, and only then is
    // the sequence built.
    auto [at, added] = made.try_emplace({shape, length});
    if (added) {
        at->second = stable_stretch::tools::makeSequence(shape, length, 1);
    }
    // Loaded on every call, including cached ones, because the interleaved repetitions run other
    // benchmarks in between that load other sequences.
    stable_stretch::testing::loadSequence(at->second);
}

// `prefix` is empty for the rows of registerSweeps and "grid/" for the grid, which keeps the two
// sets of labels apart in the summary.
void sweepBenchmark(benchmark::State& state, const Sweep& sweep, Shape shape, std::size_t length,
                    std::int32_t tolerance, const std::string& prefix) {
    loadShape(shape, length);
    // Starting at {1, 0} makes the label's window length 0 - 1 + 1 = 0 if no iteration ran.
    AnswerPair answer{1, 0};
    for (auto _ : state) {
        answer = sweep.run(tolerance);
        // Keeps the compiler from dropping a sweep whose answer is otherwise unused.
        benchmark::DoNotOptimize(answer);
    }
    // The label names the row of the summary; the best window's length tells the regime.
    state.SetLabel(prefix + sweep.name + "/" +
                   std::string(stable_stretch::tools::shapeName(shape)) + "/" +
                   std::to_string(length) + "/" + std::to_string(tolerance) + "/" +
                   std::to_string(answer.last - answer.first + 1));
    // The length times the iterations, divided by the time, gives values per second, and kInvert
    // turns that into seconds per value: a 10^7-value sweep taking 5 ms gives 5e-3 / 1e7 = 5e-10
    // s, printed later as 0.50 ns.
    state.counters["s_per_value"] = benchmark::Counter(
        static_cast<double>(length),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerSweeps() {
    struct Row {
        Shape shape;
        int length;
        std::int32_t tolerance;
    };
    std::vector<Row> rows;
    // One full-length row per shape, each at that shape's typical tolerance.
    for (const Shape shape : stable_stretch::tools::kAllShapes) {
        rows.push_back({shape, kFullLength, stable_stretch::tools::typicalTolerance(shape)});
    }
    // The walk once more with short windows, and both main shapes at smaller lengths.
    rows.push_back({Shape::walk, kFullLength, 1000});
    // Both lengths get a uniform row and a walk row, four rows in all.
    for (const int length : {10000, 100000}) {
        rows.push_back(
            {Shape::uniform, length, stable_stretch::tools::typicalTolerance(Shape::uniform)});
        rows.push_back({Shape::walk, length, stable_stretch::tools::typicalTolerance(Shape::walk)});
    }
    // Every row is measured by every sweep, so a row yields one benchmark per entry of allSweeps.
    for (const Row& row : rows) {
        for (const Sweep& sweep : allSweeps()) {
            // The name carries sweep, shape, length and tolerance; the label set in sweepBenchmark
            // adds the window length after these.
            const std::string name = "BM_Sweep/" + sweep.name + "/" +
                                     std::string(stable_stretch::tools::shapeName(row.shape)) +
                                     "/" + std::to_string(row.length) + "/" +
                                     std::to_string(row.tolerance);
            // No MinTime here, so these rows run for the library's default time per repetition.
            benchmark::RegisterBenchmark(name.c_str(), sweepBenchmark, sweep, row.shape,
                                         static_cast<std::size_t>(row.length), row.tolerance,
                                         std::string())
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

// The grid: every shape at every grid tolerance, full capacity, for the program's sweep, each
// kernel variant and the practised deques. Shorter runs per repetition than the rows above:
// there are many cells, and the medians of interleaved repetitions carry the comparison.
void registerGrid() {
    for (const Shape shape : stable_stretch::tools::kGridShapes) {
        for (const std::int32_t tolerance : stable_stretch::tools::kGridTolerances) {
            for (const Sweep& sweep : allSweeps()) {
                // The grid keeps the program's sweep, the kernel variants and the practised
                // deques, the same set of columns that printGrid prints.
                if (sweep.name == "single" || sweep.name == "reference" || sweep.name == "deque") {
                    continue;
                }
                const std::string name = "BM_Grid/" + sweep.name + "/" +
                                         std::string(stable_stretch::tools::shapeName(shape)) +
                                         "/" + std::to_string(tolerance);
                // The "grid/" prefix means printSummary's main table skips these labels, since
                // their first segment is not "scan", and printGrid finds them by that prefix.
                benchmark::RegisterBenchmark(name.c_str(), sweepBenchmark, sweep, shape,
                                             std::size_t{kFullLength}, tolerance,
                                             std::string("grid/"))
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.05);
            }
        }
    }
}

// A full-capacity "e.in" of the given shape and tolerances in a fresh directory.
void writeFullInput(const stable_stretch::testing::Sandbox& sandbox, Shape shape,
                    const std::vector<std::int32_t>& tolerances) {
    // The whole input is formatted in memory and written once, before any timing starts.
    sandbox.writeFile("e.in",
                      stable_stretch::tools::formatInput(
                          stable_stretch::tools::makeSequence(shape, kFullLength, 1), tolerances));
}

// The whole program on a full-capacity uniform "e.in" with the given number of queries,
// all with one tolerance ("repeated") or of every class and random ("mixed"); with 0
// queries it measures reading the input alone.
void BM_WholeRun(benchmark::State& state) {
    const auto queries = static_cast<std::size_t>(state.range(0));
    // The second argument selects mixed tolerances when nonzero, repeated ones when zero.
    const bool mixed = state.range(1) != 0;
    const stable_stretch::testing::Sandbox sandbox;
    // With 0 queries only the {0, 0} case runs, which takes the repeated branch and builds an
    // empty tolerance list.
    writeFullInput(sandbox, Shape::uniform,
                   mixed ? stable_stretch::tools::makeTolerances(Shape::uniform, queries, 1)
                         : std::vector<std::int32_t>(
                               queries, stable_stretch::tools::typicalTolerance(Shape::uniform)));
    // Each iteration is one whole run of the program on the file written above.
    for (auto _ : state) {
        if (sandbox.run().exitStatus != 0) {
            // Later iterations would only repeat the failure, so the loop stops at the first one.
            state.SkipWithError("the program failed");
            break;
        }
    }
    // These labels carry no s_per_value counter, so MedianCollector files their medians under
    // milliseconds.
    state.SetLabel(queries == 0 ? std::string("whole/0")
                                : std::string("whole/") + (mixed ? "mixed/" : "repeated/") +
                                      std::to_string(queries));
}
// {0, 0} plus the 5 x 2 product gives 11 cases; wall time is used because the work happens in the
// program the sandbox runs, not in this thread.
BENCHMARK(BM_WholeRun)
    ->Args({0, 0})
    ->ArgsProduct({{1, 10, 100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak resident memory of a full-capacity run whose tolerance, just below the range of an
// ascending sequence, admits a window of all values but one: it fills both stacks of the
// queue (a tolerance at or above the whole range would be answered without a sweep).
void BM_PeakMemory(benchmark::State& state) {
    const stable_stretch::testing::Sandbox sandbox;
    const std::vector<std::int32_t> ascending =
        stable_stretch::tools::makeSequence(Shape::sorted, kFullLength, 1);
    // front() and back() are the least and greatest values only because the sequence is sorted
    // ascending; with 0 and 999 the tolerance would be 998.
    sandbox.writeFile("e.in", stable_stretch::tools::formatInput(
                                  ascending, {ascending.back() - ascending.front() - 1}));
    stable_stretch::bench::reportPeakMemory(state, sandbox, false);
}
// A single run with a single repetition produces no median aggregate, which is why MedianCollector
// reads peak_MiB from plain runs rather than from medians.
BENCHMARK(BM_PeakMemory)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps the median of every benchmark, to print the side-by-side table at the end.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    // Called with each batch of results, aggregates included; it records what the summary needs
    // and then hands the batch on, so the console table still prints.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto peak = run.counters.find("peak_MiB");
            // Taken from any run without an error, aggregate or not; a later run with the same
            // label overwrites the earlier value.
            if (peak != run.counters.end() && !run.error_occurred) {
                peakMiB_[run.report_label] = peak->second.value;
            }
            // Only medians with a label are kept, so unlabelled benchmarks and the other
            // aggregates never reach the summary.
            if (run.aggregate_name == "median" && !run.report_label.empty()) {
                const auto found = run.counters.find("s_per_value");
                // The s_per_value counter marks a sweep; any other labelled median is taken to be
                // a whole run.
                if (found != run.counters.end()) {
                    nsPerValue_[run.report_label] = found->second.value;
                } else {
                    // Adjusted to the benchmark's own unit, which is milliseconds for BM_WholeRun.
                    milliseconds_[run.report_label] = run.GetAdjustedRealTime();
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n");
        stable_stretch::bench::printMachine();
        std::printf(
            "medians, ns per value: scan = the program's sweep, then each kernel variant, "
            "single = the single-step sweep, reference = the step-by-step reference sweep, "
            "deque = monotonic deques\n");
        // Column names must equal the Sweep names, because each cell's key is the column name
        // followed by the rest of the scan label.
        std::vector<std::string> columns{"scan"};
        for (const stable_stretch::BulkWindowOps* ops : stable_stretch::supportedBulkWindowOps()) {
            columns.emplace_back(ops->name);
        }
        columns.insert(columns.end(), {"single", "reference", "deque", "practised"});
        std::printf("%-9s %7s %10s %7s", "shape", "length", "tolerance", "window");
        for (const std::string& column : columns) {
            std::printf(" %9s", column.c_str());
        }
        // Each ratio header is split over two lines, so "single/" here stands above "scan" on the
        // next line.
        std::printf(" %8s %8s %8s %8s\n", "single/", "refer./", "deque/", "single/");
        std::printf("%-9s %7s %10s %7s", "", "", "", "");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::printf(" %9s", "");
        }
        std::printf(" %8s %8s %8s %8s\n", "scan", "scan", "scan", "plain");
        // Only labels whose first segment is "scan" start a row; the other sweeps are looked up by
        // swapping in their name, and the "grid/" labels fail the test.
        for (const auto& [label, scan] : nsPerValue_) {
            const auto slash = label.find('/');
            if (label.substr(0, slash) != "scan") {
                continue;
            }
            // `rest` holds shape, length, tolerance and window, so another sweep's median matches
            // only if that sweep reported the same window length.
            const std::string rest = label.substr(slash + 1);
            std::map<std::string, double> row;
            for (const std::string& column : columns) {
                std::string key = column;
                key += "/";
                key += rest;
                const auto found = nsPerValue_.find(key);
                // Stored in seconds and printed in nanoseconds; a sweep without a matching label
                // shows 0.00.
                row[column] = found != nsPerValue_.end() ? found->second * 1e9 : 0.0;
            }
            std::vector<std::string> fields;  // shape, length, tolerance, window
            std::istringstream split(rest);
            for (std::string field; std::getline(split, field, '/');) {
                fields.push_back(field);
            }
            // Every label sweepBenchmark writes has exactly these four segments after the sweep
            // name.
            std::printf("%-9s %7s %10s %7s", fields[0].c_str(), fields[1].c_str(),
                        fields[2].c_str(), fields[3].c_str());
            for (const std::string& column : columns) {
                std::printf(" %9.2f", row[column]);
            }
            // Ratios above 1 mean the alternative is slower than the program's sweep; the last
            // column relates the single-step sweep to the variant named "plain".
            std::printf(" %8.2f %8.2f %8.2f %8.2f\n", row["single"] / row["scan"],
                        row["reference"] / row["scan"], row["deque"] / row["scan"],
                        row["single"] / row["plain"]);
        }
        printGrid();
        // Left out when no whole-run median was recorded, for example when a filter excluded
        // BM_WholeRun.
        if (!milliseconds_.empty()) {
            std::printf("\nwhole program, full-capacity uniform input, median ms\n");
            for (const auto& [label, ms] : milliseconds_) {
                std::printf("%-16s %9.1f\n", label.c_str(), ms);
            }
        }
        const auto reader = nsPerValue_.find("read/reader");
        const auto library = nsPerValue_.find("read/scanf");
        // Printed only when medians under both labels exist.
        if (reader != nsPerValue_.end() && library != nsPerValue_.end()) {
            std::printf("\nreading a full-capacity uniform e.in, median ns per number\n");
            // A ratio above 1 means scanf takes longer per number than the reader.
            std::printf("reader %.2f, scanf %.2f, scanf/reader %.2f\n", reader->second * 1e9,
                        library->second * 1e9, library->second / reader->second);
        }
        for (const auto& [label, mib] : peakMiB_) {
            // An empty label prints without the separating comma.
            std::printf("\npeak resident memory of a full-capacity run%s%s: %.1f MiB\n",
                        label.empty() ? "" : ", ", label.c_str(), mib);
        }
    }

private:
    // The grid's cells, one line each, then per variant its worst and median cell and its
    // least ratio to the practised deques, and the cells where it is slower than plain.
    void printGrid() const {
        std::vector<std::string> columns{"scan"};
        for (const stable_stretch::BulkWindowOps* ops : stable_stretch::supportedBulkWindowOps()) {
            columns.emplace_back(ops->name);
        }
        columns.emplace_back("practised");
        // Cells by "shape/length/tolerance/window", in the grid's order.
        std::vector<std::pair<std::string, std::map<std::string, double>>> cells;
        for (const Shape shape : stable_stretch::tools::kGridShapes) {
            for (const std::int32_t tolerance : stable_stretch::tools::kGridTolerances) {
                // The trailing slash makes the key stop before the window segment and keeps
                // tolerance 100 from matching a label for 1000.
                const std::string cell = std::string(stable_stretch::tools::shapeName(shape)) +
                                         "/" + std::to_string(kFullLength) + "/" +
                                         std::to_string(tolerance) + "/";
                std::map<std::string, double> row;
                std::string window;
                for (const std::string& column : columns) {
                    std::string key = "grid/";
                    key += column;
                    key += "/";
                    key += cell;
                    // The window is not known beforehand, so lower_bound finds the first label at
                    // or after the prefix, and the rfind check confirms it starts with the prefix,
                    // such as "grid/scan/walk/<length>/1000/" matching the same text followed by
                    // the window.
                    const auto found = nsPerValue_.lower_bound(key);
                    if (found != nsPerValue_.end() && found->first.rfind(key, 0) == 0) {
                        row[column] = found->second * 1e9;
                        // The window comes from the last column found, so if columns disagree the
                        // row shows the last one's.
                        window = found->first.substr(key.size());
                    }
                }
                // Cells that no column measured are left out of the table.
                if (!row.empty()) {
                    cells.emplace_back(cell + window, row);
                }
            }
        }
        // Nothing is printed when no grid benchmark ran.
        if (cells.empty()) {
            return;
        }
        std::printf("\ngrid, %d values, medians, ns per value\n", kFullLength);
        std::printf("%-9s %10s %7s", "shape", "tolerance", "window");
        for (const std::string& column : columns) {
            std::printf(" %9s", column.c_str());
        }
        std::printf(" %10s\n", "practised/scan");
        for (const auto& [cell, row] : cells) {
            std::vector<std::string> fields;  // shape, length, tolerance, window
            std::istringstream split(cell);
            for (std::string field; std::getline(split, field, '/');) {
                fields.push_back(field);
            }
            // The length segment is skipped, since every grid cell is at full length.
            std::printf("%-9s %10s %7s", fields[0].c_str(), fields[2].c_str(), fields[3].c_str());
            for (const std::string& column : columns) {
                const auto found = row.find(column);
                std::printf(" %9.2f", found != row.end() ? found->second : 0.0);
            }
            const auto scan = row.find("scan");
            const auto practised = row.find("practised");
            // Above 1 means the program's sweep is faster than the practised deques in that cell.
            std::printf(" %10.2f\n", scan != row.end() && practised != row.end()
                                         ? practised->second / scan->second
                                         : 0.0);
        }
        std::printf("\n%-9s %8s %8s %18s %16s\n", "variant", "worst", "median", "least practised/",
                    "cells slower");
        std::printf("%-9s %8s %8s %18s %16s\n", "", "cell", "cell", "variant", "than plain");
        for (const std::string& column : columns) {
            if (column == "practised") {
                continue;
            }
            std::vector<double> times;
            // Starts at infinity, so a variant with no practised cell beside it prints inf.
            double leastRatio = std::numeric_limits<double>::infinity();
            int slower = 0;
            for (const auto& [cell, row] : cells) {
                const auto found = row.find(column);
                if (found == row.end()) {
                    continue;
                }
                times.push_back(found->second);
                const auto practised = row.find("practised");
                if (practised != row.end()) {
                    // The least ratio is the cell where the variant does worst against the
                    // practised deques.
                    leastRatio = std::min(leastRatio, practised->second / found->second);
                }
                const auto plain = row.find("plain");
                slower += plain != row.end() && found->second > plain->second ? 1 : 0;
            }
            if (times.empty()) {
                continue;
            }
            std::sort(times.begin(), times.end());
            // With 4 times the median averages times[1] and times[2]; with 5 it is times[2].
            const std::size_t middle = times.size() / 2;
            const double median =
                times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
            // Sorted ascending, so back() is the slowest cell.
            std::printf("%-9s %8.2f %8.2f %18.2f %16d\n", column.c_str(), times.back(), median,
                        leastRatio, column == "plain" ? 0 : slower);
        }
    }

    // Seconds per value despite the name, keyed by label; the printers multiply by 1e9.
    std::map<std::string, double> nsPerValue_;
    // Median real time of the whole-run benchmarks, keyed by label.
    std::map<std::string, double> milliseconds_;
    std::map<std::string, double> peakMiB_;  // by label
};

}  // namespace

int main(int argc, char** argv) {
    stable_stretch::bench::initializeInterleaved(argc, argv, 7);
    registerSweeps();
    registerGrid();
    // Passed in so it collects medians while the runs report, and printSummary can only run once
    // every benchmark has finished.
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
