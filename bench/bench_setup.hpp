#pragma once
// What the benchmark binaries share: Google Benchmark set to report medians of repetitions
// interleaved at random, a line naming the processor and kernel variant, peak memory.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "reader/block_parse_dispatch.hpp"
#include "support/sandbox.hpp"
#include "window/bulk_window_dispatch.hpp"

namespace stable_stretch::bench {

// The processor's name as the kernel reports it, for the record of where figures came from.
inline std::string processorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

// The line that says where the figures come from: the processor and the variants the
// program's sweep and its reader run on it.
inline void printMachine() {
    std::printf("processor: %s; the program's sweep runs the %s kernel, its reader the %s one\n",
                processorName().c_str(), activeBulkWindowOps().name, activeBlockReader().name);
}

// Initializes Google Benchmark for medians of `repetitions` interleaved repetitions, unless
// the command line says otherwise, and prints the machine line. The console shows only the
// aggregates; a JSON output keeps every repetition too, for the chart's spread.
inline void initializeInterleaved(int argc, char** argv, int repetitions) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    arguments.insert(arguments.begin() + 1, {repeat.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    printMachine();
    // The same goes into the JSON output's context, for the chart.
    benchmark::AddCustomContext("processor", processorName());
    benchmark::AddCustomContext("variant", activeBulkWindowOps().name);
    benchmark::AddCustomContext("reader_variant", activeBlockReader().name);
}

// Runs `words` (a program's path and its arguments) with `directory` as its current
// directory and an empty environment; its exit status, or -1. posix_spawn, as a fork of a
// large benchmark process would copy its page tables and weigh more than the small process
// it starts. The child's standard streams are the benchmark's: name the output files.
inline int runIn(const std::vector<std::string>& words, const std::string& directory) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<std::string> copies = words;  // execv's arguments are not const
    std::vector<char*> arguments;
    arguments.reserve(copies.size() + 1);
    for (std::string& word : copies) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    char* const environment[] = {nullptr};
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Runs the program (or `command`, a program and its arguments run as they are, in the
// sandbox's directory) in `sandbox` under GNU time at every iteration and reports the largest
// peak resident memory as the counter peak_MiB. GNU time measures it: a child forked from the
// benchmark, a large process, would count the benchmark's pages too. With `answersExpected`,
// a run that leaves "e.out" empty counts as failed.
inline void reportPeakMemory(benchmark::State& state, const testing::Sandbox& sandbox,
                             bool answersExpected, const std::vector<std::string>& command = {}) {
    constexpr const char* kTime = "/usr/bin/time";
    const std::string report = (sandbox.workDir().parent_path() / "peak").string();
    double peakMiB = 0;
    for (auto _ : state) {
        if (access(kTime, X_OK) != 0) {
            state.SkipWithError("needs GNU time at /usr/bin/time (Debian package time)");
            break;
        }
        const std::vector<std::string> timed{kTime, "-f", "%M", "-o", report};
        std::vector<std::string> words = timed;
        words.insert(words.end(), command.begin(), command.end());
        const int status =
            !command.empty() ? sandbox.runCommand(words).exitStatus : sandbox.run(timed).exitStatus;
        if (status != 0 || (answersExpected && sandbox.readFile("e.out").empty())) {
            state.SkipWithError("the program failed");
            break;
        }
        std::ifstream in(report);
        double kib = 0;
        in >> kib;
        peakMiB = kib / 1024.0 > peakMiB ? kib / 1024.0 : peakMiB;
    }
    state.counters["peak_MiB"] = peakMiB;
}

// Keeps each benchmark's median by its label, to print a summary after Google Benchmark's own
// table: ns a value where the run counts s_per_value, else milliseconds of real time; and the
// peak resident memory of the runs that report peak_MiB.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto peak = run.counters.find("peak_MiB");
            if (peak != run.counters.end() && !run.error_occurred) {
                peakMiB_[run.report_label] = peak->second.value;
            }
            if (run.aggregate_name == "median" && !run.report_label.empty()) {
                const auto perValue = run.counters.find("s_per_value");
                median_[run.report_label] = perValue != run.counters.end()
                                                ? perValue->second.value * 1e9
                                                : run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    // 0 for a label with no median or peak (the run was left out or failed).
    [[nodiscard]] double find(const std::string& label) const {
        const auto found = median_.find(label);
        return found != median_.end() ? found->second : 0;
    }
    [[nodiscard]] double peak(const std::string& label) const {
        const auto found = peakMiB_.find(label);
        return found != peakMiB_.end() ? found->second : 0;
    }

private:
    std::map<std::string, double> median_;
    std::map<std::string, double> peakMiB_;
};

}  // namespace stable_stretch::bench
