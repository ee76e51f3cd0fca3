#pragma once
// A piece of a text read on its own, for readers on several threads: cut at white space, which
// no number crosses, and read by a NumberReader lent the piece's bytes; O(piece) a read.

#include <cstddef>
#include <cstdint>

namespace stable_stretch {

// The first white-space byte (as NumberReader takes it) in [at, limit), or nullptr.
const char* whiteSpaceFrom(const char* at, const char* limit);
// The last white-space byte in [limit, at), or nullptr.
const char* whiteSpaceBefore(const char* at, const char* limit);
bool isWhiteSpaceByte(char c);

// The bytes [begin, end) of a piece, with `before` bytes readable before them and `after`
// after them (the bytes a block parse reads around what it parses).
struct TextPiece {
    const char* begin;
    const char* end;
    std::size_t before;
    std::size_t after;
};

struct PieceReading {
    std::int32_t stored;  // numbers stored
    // Below `count`, whether only white space followed them to the piece's end.
    bool ended;
    const char* stop;  // where the reads stopped: just after the last number when `stored`
                       // is `count`
};

// Reads numbers from `piece` into targets[0], targets[1], ..., as a NumberReader reading the
// piece's bytes alone would, while each is a number from `lowest` to `highest`, at most
// `count` of them (NumberReader::readMany; targets[stored] may be written when below
// `count`). A piece that ends in white space is read as the whole text would read it there.
PieceReading readPiece(const TextPiece& piece, std::int32_t* targets, std::int32_t count,
                       std::int32_t lowest, std::int32_t highest);

}  // namespace stable_stretch
