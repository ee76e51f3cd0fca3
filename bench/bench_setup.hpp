#pragma once
// What the benchmark binaries share: Google Benchmark set to report medians of repetitions
// interleaved at random, a line naming the processor and kernel variant, peak memory.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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

// Runs the program (or `other`, a program run as it is, in the sandbox's directory) in
// `sandbox` under GNU time at every iteration and reports the largest peak resident memory as
// the counter peak_MiB. GNU time measures it: a child forked from the benchmark, a large
// process, would count the benchmark's pages too. With `answersExpected`, a run that leaves
// "e.out" empty counts as failed.
inline void reportPeakMemory(benchmark::State& state, const testing::Sandbox& sandbox,
                             bool answersExpected, const char* other = nullptr) {
    constexpr const char* kTime = "/usr/bin/time";
    const std::string report = (sandbox.workDir().parent_path() / "peak").string();
    double peakMiB = 0;
    for (auto _ : state) {
        if (access(kTime, X_OK) != 0) {
            state.SkipWithError("needs GNU time at /usr/bin/time (Debian package time)");
            break;
        }
        const std::vector<std::string> timed{kTime, "-f", "%M", "-o", report};
        std::vector<std::string> command = timed;
        if (other != nullptr) {
            command.emplace_back(other);
        }
        const int status = other != nullptr ? sandbox.runCommand(command).exitStatus
                                            : sandbox.run(timed).exitStatus;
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

}  // namespace stable_stretch::bench
