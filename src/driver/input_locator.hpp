#pragma once
// Byte offset to line and column, worked out only when a message needs one: a regular file is
// read again up to the offset; any other input pays one newline count per buffer fill.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/line_writer.hpp"
#include "reader/number_reader.hpp"

namespace stable_stretch {

// Line and column, both from 1; the column counts bytes. Line 0 when it cannot be known.
struct TextPosition {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

// The position just after `text`, read from `from`.
TextPosition advance(TextPosition from, std::string_view text);

// Stands between a NumberReader and its source. Offsets count from the first byte the reader
// was given, as NumberReader::consumed() does.
class InputLocator {
public:
    // `descriptor` is the input's, or -1 for a source that is not a file.
    InputLocator(NumberReader::Source source, void* context, int descriptor);

    // The NumberReader::Source to read through, with `this` as its context.
    static std::ptrdiff_t fill(void* locator, char* buffer, std::size_t capacity);

    // Lines written out before the source is asked for bytes that are not there yet (a pipe
    // with nothing in it): the answers found reach their reader while the run waits on its
    // input. nullptr for none.
    void flushBeforeWaiting(LineWriter* lines) { waitingFlush_ = lines; }

    // Whether reading on would wait: an input that is not a regular file, with nothing to be
    // read from it now.
    [[nodiscard]] bool wouldWait() const;

    // Whether the input is a regular file, which can be read again and has an end of its own.
    [[nodiscard]] bool regularFile() const { return regularFile_; }

    // Where byte `offset` stands. For an input that is not a regular file, only offsets in
    // the reader's current fill, or just before it on the same line, are known.
    [[nodiscard]] TextPosition locate(std::uint64_t offset) const;

    // Copies up to `size` bytes from `offset` to `out` and returns how many it could: for an
    // input that is not a regular file, those of the current fill and the byte before it, and
    // up to kAhead bytes after the fill, read ahead from the source as far as asked (they go
    // to the reader's next fill). Ask past the fill only for what a warning about where the
    // reader stopped for good needs: a source such as a pipe may wait for those bytes.
    std::size_t bytesAt(std::uint64_t offset, char* out, std::size_t size) const;

    // Whether the input ends at `offset`: a regular file holds no byte there now; any other
    // input ended right after the bytes it has given (its fills and those read ahead).
    [[nodiscard]] bool endsAt(std::uint64_t offset) const;

    // The most bytes bytesAt reads ahead of the reader's fill.
    static constexpr std::size_t kAhead = 65536;

    // For a regular file: how many bytes it holds from `offset` on, now; -1 for any other
    // input, or when that cannot be known.
    [[nodiscard]] std::int64_t bytesFrom(std::uint64_t offset) const;

    // For a regular file: the offset of its first byte from `offset` on that is not white
    // space, or -1 when there is none (or it cannot be read).
    [[nodiscard]] std::int64_t findNonSpace(std::uint64_t offset) const;

private:
    // The first `size` bytes after the current fill read ahead (fewer where the source ends).
    void readAhead(std::size_t size) const;
    // The next fill from what was read ahead: its bytes, then how the source ended.
    std::ptrdiff_t takeAhead(char* buffer, std::size_t capacity);

    NumberReader::Source source_;
    void* context_;
    int descriptor_;
    LineWriter* waitingFlush_ = nullptr;
    bool regularFile_ = false;
    off_t start_ = 0;  // the file offset of the reader's first byte, for a regular file
    // The reader's current fill, and where it starts, for an input read only once.
    const char* fill_ = nullptr;
    std::size_t filled_ = 0;
    std::uint64_t fillStart_ = 0;
    TextPosition atFillStart_;
    char lastOfPrevious_ = 0;  // the byte before the current fill, if there is one
    // Bytes read ahead of the reader to name a byte it stopped on, and how the source's call
    // after them went (0 ended, -1 failed with aheadError_; 1 while it may go on). The
    // reader's next fill takes them, so it reads the same bytes either way.
    mutable std::vector<char> ahead_;
    mutable std::size_t aheadCount_ = 0;
    mutable std::ptrdiff_t aheadStatus_ = 1;
    mutable int aheadError_ = 0;
};

}  // namespace stable_stretch
