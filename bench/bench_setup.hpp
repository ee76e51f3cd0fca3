#pragma once
// Benchmark start-up shared by the benchmark binaries: Google Benchmark set to report medians
// of repetitions interleaved at random, and a line naming the processor and kernel variant.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "window/bulk_window_ops.hpp"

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

// The line that says where the figures come from: the processor and the kernel variant the
// program's sweep runs on it.
inline void printMachine() {
    std::printf("processor: %s; the program's sweep runs the %s kernel\n", processorName().c_str(),
                activeBulkWindowOps().name);
}

// Initializes Google Benchmark for medians of `repetitions` interleaved repetitions, unless
// the command line says otherwise, and prints the machine line.
inline void initializeInterleaved(int argc, char** argv, int repetitions) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.begin() + 1, {repeat.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    printMachine();
}

}  // namespace stable_stretch::bench
