// libFuzzer target: the number reader against the C library's scanf("%d") on the fuzzer's
// bytes, read for read until both stop, with a buffer and fill size the first byte picks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/scanf_comparison.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Bit 7: the program's own buffer, or one of 1 to 32 bytes (bits 0 to 4), so that
    // numbers straddle fills; bits 5 and 6: whole fills or short ones, as from a pipe.
    const std::uint8_t shape = data[0];
    const std::size_t bufferSize = (shape & 0x80U) != 0 ? 65536 : 1 + (shape & 0x1FU);
    constexpr std::size_t kPieces[] = {0, 1, 5, 13};
    const std::size_t piece = kPieces[(shape >> 5U) & 3U];
    const std::string bytes(data + 1, data + size);
    const std::string disagreement =
        stable_stretch::testing::compareWithScanf(bytes, bufferSize, piece);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "%s\n", disagreement.c_str());
        std::abort();
    }
    return 0;
}
