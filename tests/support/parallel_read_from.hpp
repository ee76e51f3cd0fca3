#pragma once
// The size of e.in text from which the programs a test starts read the sequence on every
// thread, for as long as this lives: the default is far larger than the files tests write.

#include <cstdint>
#include <cstdlib>
#include <string>

namespace stable_stretch::testing {

class ParallelReadFrom {
public:
    explicit ParallelReadFrom(std::uint64_t bytes) {
        setenv(kName, std::to_string(bytes).c_str(), 1);
    }
    ~ParallelReadFrom() { unsetenv(kName); }
    ParallelReadFrom(const ParallelReadFrom&) = delete;
    ParallelReadFrom& operator=(const ParallelReadFrom&) = delete;
    ParallelReadFrom(ParallelReadFrom&&) = delete;
    ParallelReadFrom& operator=(ParallelReadFrom&&) = delete;

    // The size the program read so from before its default was measured.
    static constexpr std::uint64_t kSmall = std::uint64_t{4} << 20U;

private:
    static constexpr const char* kName = "STABLE_STRETCH_PARALLEL_READ_FROM";
};

}  // namespace stable_stretch::testing
