// libFuzzer target: the program's reading and its one warning over the fuzzer's bytes, from a
// regular file and through a pipe split where the fuzzer says, against an independent count:
// the place fscanf stops reading, its line and column counted a byte at a time; the warning
// one line, and the same from the file and the pipe.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/warning_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Byte 0: bits 0 to 2 the reader's buffer, bit 3 whether the file is mapped however
    // small, bits 4 to 6 how many of the next bytes give the pipe's chunks (0 counts as 4096).
    const std::uint8_t shape = data[0];
    constexpr std::size_t kBuffers[] = {1, 2, 3, 7, 16, 64, 4096, 65536};
    stable_stretch::testing::WarningRunShape run;
    run.bufferSize = kBuffers[shape & 7U];
    run.mapLeast = (shape & 8U) != 0 ? 0 : stable_stretch::MappedInput::kLeast;
    std::size_t at = 1;
    for (unsigned chunk = 0; chunk < ((shape >> 4U) & 7U) && at < size; ++chunk, ++at) {
        run.chunks.push_back(data[at] == 0 ? 4096 : data[at]);
    }
    const std::string bytes(data + at, data + size);
    const std::string difference = stable_stretch::testing::checkWarning(bytes, run);
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
