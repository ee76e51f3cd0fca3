/*
 * Reads numbers from one piece of a text by lending the piece's bytes, where they lie, to a
 * NumberReader whose lender gives them once and then reports the end of the input; readMany does
 * the parsing. The reader's one-byte buffer is never filled, because a lender's bytes are used
 * instead of a copy. The white-space scans find where a text may be cut into pieces, using the
 * same white-space test the reader applies.
 */
#include "reader/text_piece.hpp"

#include "reader/number_reader.hpp"

namespace stable_stretch {

namespace {

// Lends the piece once, then says the input has ended.
struct PieceLender {
    TextPiece piece;
    bool lent = false;

    static NumberReader::LentBytes lend(void* context, char* /*buffer*/, std::size_t /*capacity*/) {
        auto& self = *static_cast<PieceLender*>(context);
        if (self.lent) {
            // Size 0 on a second call is the reader's end of input, so no number is read past the
            // piece's end.
            return {self.piece.end, 0, 0, 0};
        }
        self.lent = true;
        return {self.piece.begin, self.piece.end - self.piece.begin, self.piece.before,
                self.piece.after};
    }
};

}  // namespace

bool isWhiteSpaceByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == ' ' || static_cast<unsigned char>(byte - '\t') <= '\r' - '\t';
}

const char* whiteSpaceFrom(const char* at, const char* limit) {
    for (; at < limit; ++at) {
        if (isWhiteSpaceByte(*at)) {
            return at;
        }
    }
    return nullptr;
}

const char* whiteSpaceBefore(const char* at, const char* limit) {
    while (at > limit) {
        --at;
        if (isWhiteSpaceByte(*at)) {
            return at;
        }
    }
    return nullptr;
}

PieceReading readPiece(const TextPiece& piece, std::int32_t* targets, std::int32_t count,
                       std::int32_t lowest, std::int32_t highest) {
    PieceLender lender{piece};
    char unused = 0;  // a lender's reader copies nothing
    NumberReader reader(&unused, 1, nullptr, nullptr);
    reader.lendFrom(&PieceLender::lend, &lender);
    ReadOutcome outcome = ReadOutcome::number;
    const std::int32_t stored = reader.readMany(targets, count, lowest, highest, outcome);
    // The piece is lent once, starting at its first byte, so consumed() counts from piece.begin:
    // 10 bytes taken make stop piece.begin + 10.
    return {stored, stored < count && outcome == ReadOutcome::end, piece.begin + reader.consumed()};
}

}  // namespace stable_stretch
