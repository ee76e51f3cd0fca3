#include "driver/parallel_sequence_read.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/page_prefault.hpp"
#include "processor/work_team.hpp"
#include "reader/mapped_input.hpp"
#include "reader/text_piece.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

namespace {

// A piece's worth of text is read in some tens of microseconds: pieces of half a MiB keep
// its values (about 200 KB of them) in the second-level cache until they are put in place,
// and a region, one mapping, is read by two jobs of the team.
ParallelReadSizes sizes{std::uint64_t{4} << 20U, std::uint64_t{512} << 10U, 4096};
// Pieces a region holds a thread, and at most: four, so that a thread held up by the rest of
// the machine leaves the others pieces to take; sixteen, 8 MiB at most mapped at a time, as
// the one-thread reader maps.
constexpr std::size_t kPiecesAThread = 4;
constexpr std::size_t kMostPieces = 16;
// Bytes read past a piece's end by the block parse, and before its start.
constexpr std::uint64_t kPadding = 64;
constexpr std::uint64_t kLead = 16;

// Offsets count bytes into the input, as NumberReader::consumed() does.
struct Piece {
    std::uint64_t nominal = 0;  // where it starts before the cut is moved to white space
    std::uint64_t first = 0;    // where it starts: the white-space byte the cut moved to
    std::uint64_t last = 0;     // its last byte, the white space that starts the next piece
    bool bounded = false;       // first and last found
    bool whole = false;         // read to its end: numbers within the band and white space
    std::int32_t stored = 0;    // the numbers read, in order, before anything else
    std::int64_t index = 0;     // the sequence's index of its first value
    std::unique_ptr<std::int32_t[]> values;
};

class PiecewiseReading {
public:
    PiecewiseReading(MappedInput& input, int threads, std::int64_t limit)
        : input_(input),
          team_(threads),
          pieces_(std::min(kMostPieces, kPiecesAThread * static_cast<std::size_t>(threads))),
          limit_(limit),
          room_(static_cast<std::int32_t>((sizes.piece + sizes.scan) / 2 + 2)) {
        for (Piece& piece : pieces_) {
            piece.values = std::make_unique_for_overwrite<std::int32_t[]>(
                static_cast<std::size_t>(room_));
        }
    }

    // Reads a region from `at` on, with `stored` values stored before it; moves both on, and
    // says whether the next region may be read so.
    bool readRegion(std::uint64_t& at, std::int64_t& stored);

private:
    // The byte at `offset`, which may lie before the stretch's `from` (its `before` bytes).
    [[nodiscard]] const char* byteAt(std::uint64_t offset) const {
        return stretch_.at + static_cast<std::ptrdiff_t>(offset - stretch_.from);
    }
    [[nodiscard]] std::uint64_t offsetOf(const char* byte) const {
        return stretch_.from + static_cast<std::uint64_t>(byte - stretch_.at);
    }
    // The piece's bytes, from its first to its last, and those around them.
    [[nodiscard]] TextPiece textOf(const Piece& piece) const {
        const char* const begin = byteAt(piece.first);
        const char* const end = byteAt(piece.last) + 1;
        return {begin, end, stretch_.before + static_cast<std::size_t>(piece.first - stretch_.from),
                stretch_.size - static_cast<std::size_t>(piece.last + 1 - stretch_.from)};
    }
    // Where the cut at `nominal` falls: the white-space byte at or after it, or at the
    // text's end the last one before it; false when none lies within the scan.
    bool cutAt(std::uint64_t nominal, std::uint64_t& cut) const;
    void count(std::size_t k);
    void place(std::size_t k);

    MappedInput& input_;
    WorkTeam team_;
    std::vector<Piece> pieces_;
    std::int64_t limit_;
    std::int32_t room_;
    MappedInput::Stretch stretch_;
    std::uint64_t textEnd_ = 0;    // the end of the mapped text
    std::uint64_t regionEnd_ = 0;  // where the region's last piece nominally ends
    std::size_t used_ = 0;         // pieces in the region
    std::size_t lastPiece_ = 0;    // the piece the last value wanted lies in, if reached
    bool reached_ = false;
    bool lastPlaced_ = false;      // the values up to the last one wanted were read again
    std::uint64_t lastStop_ = 0;   // and where they ended
};

bool PiecewiseReading::cutAt(std::uint64_t nominal, std::uint64_t& cut) const {
    const char* found = nullptr;
    if (nominal >= textEnd_) {
        const std::uint64_t limit = textEnd_ - std::min(textEnd_ - stretch_.from, sizes.scan);
        found = whiteSpaceBefore(byteAt(textEnd_), byteAt(limit));
    } else {
        found = whiteSpaceFrom(byteAt(nominal), byteAt(std::min(textEnd_, nominal + sizes.scan)));
    }
    if (found == nullptr) {
        return false;
    }
    cut = offsetOf(found);
    return true;
}

// The count pass: the piece's pages populated, its cuts found, its numbers read into its own
// buffer, and whether it was read whole.
void PiecewiseReading::count(std::size_t k) {
    Piece& piece = pieces_[k];
    piece.bounded = false;
    piece.whole = false;
    piece.stored = 0;
    const std::uint64_t nominalEnd = k + 1 < used_ ? pieces_[k + 1].nominal : regionEnd_;
    // What this piece reads: the lead before its start, its bytes, and those past its nominal
    // end where its last byte is looked for, and the block parse's padding after that.
    const std::uint64_t readFrom =
        piece.nominal - std::min<std::uint64_t>(kLead, piece.nominal - stretch_.from +
                                                           stretch_.before);
    const std::uint64_t readTo =
        std::min(nominalEnd + sizes.scan + kPadding, stretch_.from + stretch_.size);
    if (!MappedInput::populateStretch(byteAt(readFrom), byteAt(readTo))) {
        return;
    }
    if (k == 0) {
        piece.first = piece.nominal;
    } else if (!cutAt(piece.nominal, piece.first)) {
        return;
    }
    if (!cutAt(nominalEnd, piece.last) || piece.last < piece.first) {
        return;
    }
    piece.bounded = true;
    const TextPiece text = textOf(piece);
    const std::int32_t room = std::min<std::int32_t>(
        room_, static_cast<std::int32_t>((text.end - text.begin) / 2 + 1));
    const PieceReading read =
        readPiece(text, piece.values.get(), room, kLowestValue, kHighestValue);
    piece.stored = read.stored;
    // The last byte is read again: white space still, or the file changed under the read.
    piece.whole = read.ended && isWhiteSpaceByte(text.end[-1]);
}

// The parse pass: the piece's values put in place, its pages of the sequence mapped first;
// the piece that holds the last value wanted is read again up to it, into place, for where
// that value ends.
void PiecewiseReading::place(std::size_t k) {
    Piece& piece = pieces_[k];
    std::int32_t* const into = sequence + piece.index;
    const std::int64_t wanted = reached_ && k == lastPiece_ ? limit_ - piece.index : piece.stored;
    prefaultForWriting(into, static_cast<std::size_t>(wanted) * sizeof into[0]);
    if (!(reached_ && k == lastPiece_)) {
        std::memcpy(into, piece.values.get(), static_cast<std::size_t>(wanted) * sizeof into[0]);
        return;
    }
    const PieceReading read = readPiece(textOf(piece), into, static_cast<std::int32_t>(wanted),
                                        kLowestValue, kHighestValue);
    lastPlaced_ = read.stored == wanted;
    lastStop_ = offsetOf(read.stop);
    if (!lastPlaced_) {
        // Not as the count pass read it: the file changed. The one-thread reader reads it.
        std::fill_n(into, wanted, 0);
    }
}

bool PiecewiseReading::readRegion(std::uint64_t& at, std::int64_t& stored) {
    textEnd_ = input_.mappedBytes();
    const std::uint64_t pieceBytes = sizes.piece;
    regionEnd_ = std::min<std::uint64_t>(textEnd_, at + pieces_.size() * pieceBytes);
    used_ = static_cast<std::size_t>((regionEnd_ - at + pieceBytes - 1) / pieceBytes);
    for (std::size_t k = 0; k < used_; ++k) {
        pieces_[k].nominal = at + k * pieceBytes;
    }
    if (used_ == 0) {
        return false;
    }
    stretch_ = input_.mapStretch(at, regionEnd_ + sizes.scan + kPadding);
    if (stretch_.at == nullptr) {
        return false;
    }
    team_.run(used_, [this](std::size_t k, int /*member*/) { count(k); });
    // The pieces joined end to end while read whole: each one's first index from the counts.
    std::int64_t index = stored;
    std::size_t placed = 0;
    std::uint64_t resume = at;
    reached_ = false;
    bool goesOn = true;
    for (std::size_t k = 0; k < used_; ++k) {
        Piece& piece = pieces_[k];
        const bool joined = piece.bounded && (k == 0 || piece.first == pieces_[k - 1].last);
        piece.index = index;
        if (joined && index + piece.stored >= limit_) {
            reached_ = true;
            lastPiece_ = k;
            placed = k + 1;
            break;
        }
        if (!joined || !piece.whole) {
            goesOn = false;
            break;
        }
        index += piece.stored;
        placed = k + 1;
        resume = piece.last;
    }
    team_.run(placed, [this](std::size_t k, int /*member*/) { place(k); });
    input_.unmapStretch();
    if (reached_) {
        if (lastPlaced_) {
            stored = limit_;
            at = lastStop_;
        } else {
            const std::size_t k = lastPiece_;
            stored = pieces_[k].index;
            at = k == 0 ? at : pieces_[k - 1].last;
        }
        return false;
    }
    stored = index;
    at = resume;
    // After the text's end the last cut leaves a number the file may yet go on with.
    return goesOn && regionEnd_ < textEnd_;
}

}  // namespace

std::int32_t readSequenceInParallel(NumberReader& input, int threads) {
    MappedInput* const mapped = MappedInput::lenderOf(input);
    const std::int64_t limit = std::min<std::int64_t>(sequenceLength, sequenceCapacity());
    // Values that take up a few MiB of text at 16 bytes each, as many as may be needed.
    const auto enoughValues = static_cast<std::int64_t>(sizes.least / 16);
    std::uint64_t at = input.consumed();
    if (threads < 2 || mapped == nullptr || limit < enoughValues ||
        mapped->mappedBytes() < at + sizes.least) {
        return 0;
    }
    PiecewiseReading reading(*mapped, threads, limit);
    std::int64_t stored = 0;
    while (reading.readRegion(at, stored) && limit - stored >= enoughValues &&
           mapped->mappedBytes() > at) {
    }
    if (at != input.consumed()) {
        input.moveTo(at);
        mapped->seek(at);
    }
    return static_cast<std::int32_t>(stored);
}

ParallelReadSizes parallelReadSizes() { return sizes; }

void setParallelReadSizes(const ParallelReadSizes& newSizes) { sizes = newSizes; }

}  // namespace stable_stretch
