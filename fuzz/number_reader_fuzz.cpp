// libFuzzer target: the number reader against the C library's scanf("%d") on the fuzzer's
// bytes, read for read until both stop, with a buffer and fill size the first byte picks;
// then the same bytes through readMany with every block parse this processor runs, copied
// into the buffer and lent in place.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/block_parse_dispatch.hpp"
#include "support/scanf_comparison.hpp"

namespace {

void failOn(const std::string& disagreement) {
    if (!disagreement.empty()) {
        std::fprintf(stderr, "%s\n", disagreement.c_str());
        std::abort();
    }
}

}  // namespace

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
    failOn(stable_stretch::testing::compareWithScanf(bytes, bufferSize, piece));

    // The block parses need a buffer longer than what they read around a fill: 81 to 205
    // bytes put the ends of fills among the numbers, else the program's own. The counts
    // asked for and the band come from the same byte.
    const std::size_t blockBufferSize = (shape & 0x80U) != 0 ? 65536 : 81 + 4 * (shape & 0x1FU);
    stable_stretch::testing::ManyReads how;
    how.counts = {1 + (shape & 0x7), 300, 5};
    if ((shape & 0x8U) != 0) {
        how.lowest = -1000000000;
        how.highest = 1000000000;
    }
    for (const stable_stretch::BlockReader* reader : stable_stretch::supportedBlockReaders()) {
        how.parse = reader->parse;
        how.lend = false;
        failOn(stable_stretch::testing::compareManyWithScanf(bytes, blockBufferSize, piece, how));
        // Lent in place, as a mapped file is, in pieces each in memory of its own, with
        // less around them than a block parse reads, as much, or more.
        how.lend = true;
        how.lendBefore = std::size_t{8} * (shape & 0x3U);
        how.lendAfter = 60 + std::size_t{4} * ((shape >> 2U) & 0x3U);
        failOn(stable_stretch::testing::compareManyWithScanf(bytes, blockBufferSize, piece, how));
    }
    return 0;
}
