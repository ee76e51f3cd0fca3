// libFuzzer target: the decimal series reader against a reference that reads the same bytes
// as digit strings (tests/support/decimal_comparison.hpp), with a buffer, fill size, lending
// and limit the first byte picks, with every decimal block parse this processor runs and with
// none.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/decimal_parse_dispatch.hpp"
#include "support/decimal_comparison.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Bit 7: the program's own buffer, or one of 81 to 205 bytes (bits 0 to 4), so that the
    // ends of fills fall among the numbers; bits 5 and 6: whole fills or short ones, as from
    // a pipe; bit 4 with bit 3: lent in place rather than copied; bits 0 to 2: a limit on
    // the count, or none.
    const std::uint8_t shape = data[0];
    stable_stretch::testing::SeriesReading how;
    how.bufferSize = (shape & 0x80U) != 0 ? 65536 : 81 + 4 * (shape & 0x1FU);
    constexpr std::size_t kPieces[] = {0, 1, 5, 13};
    how.piece = kPieces[(shape >> 5U) & 3U];
    how.lend = (shape & 0x18U) == 0x18U;
    how.lendBefore = std::size_t{8} * (shape & 0x3U);
    how.lendAfter = 60 + std::size_t{4} * ((shape >> 2U) & 0x1U);
    if ((shape & 0x7U) == 0x7U) {
        how.limit = 1 + (shape >> 3U) % 9;
    }
    const std::string bytes(data + 1, data + size);
    std::vector<stable_stretch::DecimalParseFunction> parses = {nullptr};
    for (const stable_stretch::DecimalParser* parser : stable_stretch::supportedDecimalParsers()) {
        parses.push_back(parser->parse);
    }
    for (const stable_stretch::DecimalParseFunction parse : parses) {
        how.parse = parse;
        const std::string disagreement = stable_stretch::testing::compareSeries(bytes, how);
        if (!disagreement.empty()) {
            std::fprintf(stderr, "%s\n", disagreement.c_str());
            std::abort();
        }
    }
    return 0;
}
