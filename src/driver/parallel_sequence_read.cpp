#include "driver/parallel_sequence_read.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "driver/page_prefault.hpp"
#include "processor/address_headroom.hpp"
#include "processor/run_team.hpp"
#include "processor/work_team.hpp"
#include "reader/mapped_input.hpp"
#include "reader/text_piece.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

namespace {

// From 128 MiB of text on, where two threads read faster than one, whole process against
// whole process (below it the threads' start, their pages' first touch and the copy into
// place cost more than they save: 13 against 5 ms at 6.6 MB); in pieces of half a MiB (read
// in about a tenth of a millisecond; their values, some 200 KB, stay in the second-level
// cache until they are put in place), each cut looked for at most 4 KiB on.
ParallelReadSizes sizes{std::uint64_t{128} << 20U, std::uint64_t{512} << 10U, 4096};
std::int64_t lastStored = 0;  // what the last read stored, for valuesReadInParallel
// Pieces a region (a job of the team) holds a thread, and at most: four, so that a thread
// held up by the rest of the machine leaves the others pieces to take; sixteen.
constexpr std::size_t kPiecesAThread = 4;
constexpr std::size_t kMostPieces = 16;
// The text is mapped a span of many regions at a time, and what was read dropped a region at
// a time by a task of the next job: an unmapping makes every thread wait on it (the other
// processors told to forget the pages), a drop does not.
constexpr std::size_t kRegionsASpan = 16;
// Bytes read past a piece's end by the block parse, and before its start.
constexpr std::uint64_t kPadding = 64;
constexpr std::uint64_t kLead = 16;
// The sequence is put in place in parts that each lie in one large page (2 MiB, where the
// table has them), so that no two threads fault a page in at once, each zeroing it.
constexpr std::size_t kPlaceAlign = std::size_t{2} << 20U;

// How many values from `at` on lie before the next multiple of `alignment` bytes.
std::int64_t valuesToBoundary(std::int32_t* at, std::size_t alignment) {
    void* aligned = at;
    std::size_t space = alignment + alignment;
    std::align(alignment, 1, aligned, space);
    return static_cast<std::int32_t*>(aligned) - at;
}

// Offsets count bytes into the input, as NumberReader::consumed() does.
struct Piece {
    std::uint64_t nominal = 0;  // where it starts before the cut is moved to white space
    std::uint64_t first = 0;    // where it starts: the white-space byte the cut moved to
    std::uint64_t last = 0;     // its last byte, the white space that starts the next piece
    bool bounded = false;       // first and last found
    bool whole = false;         // read to its end: numbers within the band and white space
    std::int32_t stored = 0;    // the numbers read, in order, before anything else
    std::int64_t index = 0;     // the sequence's index of its first value
    std::int64_t taken = 0;     // its values put in place
    std::unique_ptr<std::int32_t[]> values;
};

// Pieces read in one job of the team, their values put in place in the next, while the next
// region's pieces are read.
struct Region {
    std::vector<Piece> pieces;
    std::size_t used = 0;             // pieces in this region
    std::uint64_t end = 0;            // where its last piece nominally ends
    std::vector<std::int64_t> parts;  // where the parts put in place begin, and the last ends
};

class PiecewiseReading {
public:
    PiecewiseReading(MappedInput& input, WorkTeam& team, std::int64_t limit,
                     const NumberReader& reader);
    ~PiecewiseReading() { input_.unmapStretch(); }
    PiecewiseReading(const PiecewiseReading&) = delete;
    PiecewiseReading& operator=(const PiecewiseReading&) = delete;
    PiecewiseReading(PiecewiseReading&&) = delete;
    PiecewiseReading& operator=(PiecewiseReading&&) = delete;

    // Reads regions from `at` on while their pieces are read whole; returns the values stored
    // and moves `at` to where the one-thread reader goes on.
    std::int64_t run(std::uint64_t& at);

private:
    // The byte at `offset`, which may lie before the span's `from` (its `before` bytes).
    [[nodiscard]] const char* byteAt(std::uint64_t offset) const {
        return span_.at + static_cast<std::ptrdiff_t>(offset - span_.from);
    }
    [[nodiscard]] std::uint64_t offsetOf(const char* byte) const {
        return span_.from + static_cast<std::uint64_t>(byte - span_.at);
    }
    [[nodiscard]] std::uint64_t spanEnd() const { return span_.from + span_.size; }
    // The piece's bytes, from its first to its last, and those around them.
    [[nodiscard]] TextPiece textOf(const Piece& piece) const {
        return {byteAt(piece.first), byteAt(piece.last) + 1,
                span_.before + static_cast<std::size_t>(piece.first - span_.from),
                span_.size - static_cast<std::size_t>(piece.last + 1 - span_.from)};
    }
    // Cuts the text from `at` into the region's pieces, in the span or in a new one, at most
    // `wanted` bytes of them; false when nothing is left to read or the file cannot be mapped.
    bool begin(Region& region, std::uint64_t at, std::uint64_t wanted);
    // Where the cut at `nominal` falls: the white-space byte at or after it, or at the text's
    // end the last one before it; false when none lies within the scan.
    bool cutAt(std::uint64_t nominal, std::uint64_t& cut) const;
    // The count pass of one piece, and the parse pass's putting in place of one part.
    void count(Region& region, std::size_t k) const;
    static void place(const Region& region, std::size_t part);
    // Joins the counted pieces end to end while read whole, their first indices from the
    // counts; moves `at` and `stored` past those that go in place, and says whether the next
    // region may be read.
    bool settle(Region& region, std::uint64_t& at, std::int64_t& stored) const;

    MappedInput& input_;
    WorkTeam& team_;
    const NumberReader& reader_;  // told how far the pieces have read, for a progress line
    Region regions_[2];
    std::int64_t limit_;
    std::int32_t room_;
    std::uint64_t textEnd_;
    MappedInput::Stretch span_;
    std::uint64_t spanLimit_ = 0;  // where the span's last region may nominally end
    std::uint64_t released_ = 0;   // the span's bytes before this are dropped, or to be
};

PiecewiseReading::PiecewiseReading(MappedInput& input, WorkTeam& team, std::int64_t limit,
                                   const NumberReader& reader)
    : input_(input),
      team_(team),
      reader_(reader),
      limit_(limit),
      room_(static_cast<std::int32_t>((sizes.piece + sizes.scan) / 2 + 2)),
      textEnd_(input.mappedBytes()) {
    // No more threads than a region has pieces: those past them find none to take.
    const std::size_t pieces =
        std::min(kMostPieces, kPiecesAThread * static_cast<std::size_t>(team.size()));
    // The buffers leave the run's own thread its headroom, or the read is that thread's.
    const AddressHeadroom headroom;
    if (!headroom.held()) {
        throw std::bad_alloc();
    }
    for (Region& region : regions_) {
        region.pieces.resize(pieces);
        for (Piece& piece : region.pieces) {
            piece.values =
                std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(room_));
        }
    }
}

bool PiecewiseReading::begin(Region& region, std::uint64_t at, std::uint64_t wanted) {
    const std::uint64_t wholeRegion = region.pieces.size() * sizes.piece;
    const std::uint64_t regionBytes = std::clamp(wanted, sizes.piece, wholeRegion);
    if (at >= textEnd_) {
        return false;
    }
    if (span_.at == nullptr || at >= spanLimit_) {
        spanLimit_ = std::min(textEnd_, at + kRegionsASpan * wholeRegion);
        span_ = input_.mapStretch(at, spanLimit_ + sizes.scan + kPadding);
        released_ = span_.from;
        if (span_.at == nullptr) {
            return false;
        }
    }
    region.end = std::min(spanLimit_, at + regionBytes);
    region.used = static_cast<std::size_t>((region.end - at + sizes.piece - 1) / sizes.piece);
    for (std::size_t k = 0; k < region.used; ++k) {
        region.pieces[k].nominal = at + k * sizes.piece;
    }
    return true;
}

bool PiecewiseReading::cutAt(std::uint64_t nominal, std::uint64_t& cut) const {
    const char* found = nullptr;
    if (nominal >= textEnd_) {
        const std::uint64_t limit = textEnd_ - std::min(textEnd_ - span_.from, sizes.scan);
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
void PiecewiseReading::count(Region& region, std::size_t k) const {
    Piece& piece = region.pieces[k];
    piece.bounded = false;
    piece.whole = false;
    piece.stored = 0;
    const std::uint64_t nominalEnd =
        k + 1 < region.used ? region.pieces[k + 1].nominal : region.end;
    // What this piece reads: the lead before its start, its bytes, and those past its nominal
    // end where its last byte is looked for, and the block parse's padding after that.
    const std::uint64_t readFrom =
        piece.nominal - std::min<std::uint64_t>(kLead, piece.nominal - span_.from + span_.before);
    const std::uint64_t readTo = std::min(nominalEnd + sizes.scan + kPadding, spanEnd());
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
    const std::int32_t room =
        std::min<std::int32_t>(room_, static_cast<std::int32_t>((text.end - text.begin) / 2 + 1));
    const PieceReading read =
        readPiece(text, piece.values.get(), room, kLowestValue, kHighestValue);
    piece.stored = read.stored;
    // The last byte is read again: white space still, or the file changed under the read.
    piece.whole = read.ended && isWhiteSpaceByte(text.end[-1]);
}

// The parse pass: the values of one part of the sequence copied from the pieces that hold
// them, its pages mapped writable first.
void PiecewiseReading::place(const Region& region, std::size_t part) {
    const std::int64_t from = region.parts[part];
    const std::int64_t to = region.parts[part + 1];
    prefaultForWriting(sequence + from, static_cast<std::size_t>(to - from) * sizeof sequence[0]);
    for (std::size_t k = 0; k < region.used; ++k) {
        const Piece& piece = region.pieces[k];
        const std::int64_t begin = std::max(from, piece.index);
        const std::int64_t end = std::min(to, piece.index + piece.taken);
        if (begin < end) {
            std::memcpy(sequence + begin, piece.values.get() + (begin - piece.index),
                        static_cast<std::size_t>(end - begin) * sizeof sequence[0]);
        }
    }
}

bool PiecewiseReading::settle(Region& region, std::uint64_t& at, std::int64_t& stored) const {
    const std::int64_t from = stored;
    std::int64_t index = stored;
    // After the text's end, the last cut leaves a number the file may yet go on with.
    bool goesOn = region.end < textEnd_;
    for (std::size_t k = 0; k < region.used; ++k) {
        Piece& piece = region.pieces[k];
        const bool joined = piece.bounded && (k == 0 || piece.first == region.pieces[k - 1].last);
        piece.index = index;
        piece.taken = 0;
        if (joined && index + piece.stored >= limit_) {
            // Read again up to the last value wanted, for where it ends.
            const std::int64_t wanted = limit_ - index;
            const PieceReading read =
                readPiece(textOf(piece), piece.values.get(), static_cast<std::int32_t>(wanted),
                          kLowestValue, kHighestValue);
            if (read.stored == wanted) {  // else the file changed: the one-thread reader reads it
                piece.taken = wanted;
                index = limit_;
                at = offsetOf(read.stop);
            }
            goesOn = false;
            break;
        }
        if (!joined || !piece.whole) {
            goesOn = false;
            break;
        }
        piece.taken = piece.stored;
        index += piece.stored;
        at = piece.last;
    }
    // In parts that each lie in one large page.
    region.parts.assign(1, from);
    while (region.parts.back() < index) {
        // Past the boundary it stands on, if it stands on one.
        const std::int64_t next = region.parts.back() + 1;
        region.parts.push_back(
            std::min(index, next + valuesToBoundary(sequence + next, kPlaceAlign)));
    }
    stored = index;
    return goesOn;
}

std::int64_t PiecewiseReading::run(std::uint64_t& at) {
    const std::uint64_t start = at;
    std::int64_t stored = 0;
    Region* placing = nullptr;
    Region* counting = begin(regions_[0], at, textEnd_) ? &regions_[0] : nullptr;
    std::uint64_t releaseTo = released_;
    while (placing != nullptr || counting != nullptr) {
        const std::size_t parts = placing != nullptr ? placing->parts.size() - 1 : 0;
        const std::size_t pieces = counting != nullptr ? counting->used : 0;
        // The span's pages wholly read before the counted region drop along.
        const bool release = releaseTo > released_;
        team_.run(parts + pieces + (release ? 1 : 0), [&](std::size_t task, int /*member*/) {
            if (task < parts) {
                place(*placing, task);
            } else if (task < parts + pieces) {
                count(*counting, task - parts);
            } else {
                MappedInput::releaseStretch(byteAt(released_), byteAt(releaseTo));
            }
        });
        released_ = releaseTo;
        placing = nullptr;
        if (counting == nullptr) {
            break;
        }
        const bool goesOn = settle(*counting, at, stored);
        reader_.reportDelivered(at);
        placing = counting;
        // Near the last value wanted, no more text than the values so far say it takes, and a
        // quarter more: what follows the sequence is read by one thread, as far as it is read.
        const std::uint64_t wanted =
            stored == 0 ? textEnd_
                        : (at - start) / static_cast<std::uint64_t>(stored) *
                                  static_cast<std::uint64_t>(limit_ - stored) * 5 / 4 +
                              sizes.scan;
        Region* const other = counting == &regions_[0] ? &regions_[1] : &regions_[0];
        counting = goesOn && begin(*other, at, wanted) ? other : nullptr;
        releaseTo = counting != nullptr ? std::max(released_, at - std::min(at, kLead)) : released_;
    }
    return stored;
}

}  // namespace

std::int32_t readSequenceInParallel(NumberReader& input, RunTeam& team) {
    MappedInput* const mapped = MappedInput::lenderOf(input);
    const std::int64_t limit = std::min<std::int64_t>(sequenceLength, sequenceCapacity());
    std::uint64_t at = input.consumed();
    lastStored = 0;
    if (team.threads() < 2 || mapped == nullptr ||
        limit < static_cast<std::int64_t>(sizes.least / 16) ||
        mapped->mappedBytes() < at + sizes.least) {
        return 0;
    }
    // Threads take only what the run's own thread leaves: the queue's tables it needs once
    // queries come are its before any thread starts, and without them it reads alone, so
    // that a run under a memory limit ends as it would on one thread.
    if (!reserveQueue(limit)) {
        return 0;
    }
    WorkTeam& workers = team.team();
    if (workers.size() < 2) {
        return 0;
    }
    // The reader's window is dropped: the regions are read from a mapping of their own.
    input.moveTo(at);
    mapped->seek(at);
    std::int64_t stored = 0;
    try {
        PiecewiseReading reading(*mapped, workers, limit, input);
        stored = reading.run(at);
    } catch (const std::bad_alloc&) {
        // Buffers or threads the system refuses: the one-thread reader reads it all, as it
        // would have.
    } catch (const std::system_error&) {
    }
    input.moveTo(at);
    mapped->seek(at);
    lastStored = stored;
    return static_cast<std::int32_t>(stored);
}

ParallelReadSizes parallelReadSizes() { return sizes; }

void setParallelReadSizes(const ParallelReadSizes& newSizes) { sizes = newSizes; }

std::int64_t valuesReadInParallel() { return lastStored; }

}  // namespace stable_stretch
