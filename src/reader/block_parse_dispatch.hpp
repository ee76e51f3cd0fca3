#pragma once
// The block number reader's entry point, compiled once per instruction set, and the choice
// among them, made once from what the processor supports.

#include <cstdint>
#include <span>

namespace stable_stretch {

// What one call of a block parse did: how many numbers it stored, and where it stopped
// (just after the last stored number's digits, or where it began).
struct BlockParse {
    std::int32_t stored;
    const char* stop;
};

// Parses numbers from [at, end) into targets[0], targets[1], ..., at most `count`, as
// consecutive "%d" reads would: each white space, an optional sign, a digit run and a
// white-space byte before `end`, its value within [lowest, highest]. It stops before the
// first number that is not so, or any byte that is not white space, a sign or a digit,
// and leaves that to the byte-at-a-time reader, as it does a first number whose digits
// start at `at` after a minus or a byte from '0' up. The 16 bytes before `at` and the 64 after
// `end` are read and must be readable; what they hold never makes it read wrongly.
using BlockParseFunction = BlockParse (*)(const char* at, const char* end, std::int32_t* targets,
                                          std::int32_t count, std::int32_t lowest,
                                          std::int32_t highest);

enum class BlockVariant : std::uint8_t { plain, avx2, avx512, avx512vbmi2 };

struct BlockReader {
    BlockVariant variant;
    const char* name;
    BlockParseFunction parse;
};

// The variants built into this program that this processor can run, plain C++ first.
std::span<const BlockReader* const> supportedBlockReaders();

// The fastest of them, chosen at the first call.
const BlockReader& activeBlockReader();

}  // namespace stable_stretch
