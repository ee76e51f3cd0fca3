#pragma once
// The decimal block parse's entry point, compiled once per instruction set, and the choice
// among them, made once from what the processor supports.

#include <cstdint>
#include <span>

#include "reader/block_parse_dispatch.hpp"

namespace stable_stretch {

// Parses decimals from [at, end) into targets[0], targets[1], ..., at most `count`, each the
// value times 10^scale: each white space, an optional sign, digits and, optionally, a point
// and digits, and a white-space byte before `end`, with at most `scale` digits after the
// point and the value once scaled within [-1000000000, 1000000000]. It stops before the first
// number that is not so, or any byte that is not white space, a sign, a digit or a point,
// and leaves that to the careful reader; it parses nothing unless `at` is white space and
// `scale` at most kMostBlockScale. The 16 bytes before `at` and the 64 after `end` are read
// and must be readable; what they hold never makes it read wrongly.
using DecimalParseFunction = BlockParse (*)(const char* at, const char* end, std::int32_t* targets,
                                            std::int32_t count, unsigned scale);

// A number is converted from 16 bytes that hold its integer digits, the byte before them and
// `scale` bytes after its point, so that short integer parts leave room for this many.
inline constexpr unsigned kMostBlockScale = 12;

struct DecimalParser {
    BlockVariant variant;
    const char* name;
    DecimalParseFunction parse;
};

// The variants built into this program that this processor can run, plain C++ first.
std::span<const DecimalParser* const> supportedDecimalParsers();

// The fastest of them, chosen at the first call.
const DecimalParser& activeDecimalParser();

}  // namespace stable_stretch
