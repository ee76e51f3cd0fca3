#pragma once
// A regular file's bytes lent to the NumberReader where they lie, mapped a window at a time:
// no copy into a buffer, memory bounded by the window whatever the file's size.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "reader/number_reader.hpp"

namespace stable_stretch {

class MappedInput {
public:
    static constexpr std::size_t kWindow = std::size_t{8} << 20U;
    // Smaller files are read through the buffer: a mapping costs more than it saves there.
    static constexpr std::size_t kLeast = std::size_t{256} << 10U;

    // Maps `descriptor` from its current offset, when it is a regular file holding at least
    // `least` bytes from there; `window` (rounded up to whole pages, two at least) bounds the
    // mapping.
    // The file's bytes after the size it had at the start, or from a window that cannot be
    // mapped or populated on (a page the file cannot give), are read by pread(2) into the
    // reader's buffer; all of them by read(2), when it is not mapped at all.
    explicit MappedInput(int descriptor, std::size_t window = kWindow, std::size_t least = kLeast);
    ~MappedInput();
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;
    MappedInput(MappedInput&&) = delete;
    MappedInput& operator=(MappedInput&&) = delete;

    // Whether the file is mapped: only then is the reader to borrow from it (see lend).
    [[nodiscard]] bool mapped() const { return mapped_; }

    // A NumberReader::Lender, with a MappedInput as its context.
    static NumberReader::LentBytes lend(void* input, char* buffer, std::size_t capacity);
    // A NumberReader::Release: the window's whole pages before `upTo` are dropped from the
    // process (the file keeps them; read again, they come back).
    static void release(void* input, const char* upTo);

    // The mapped input `reader` reads from, if it reads from one.
    static MappedInput* lenderOf(const NumberReader& reader) {
        return static_cast<MappedInput*>(reader.lenderContext(&MappedInput::lend));
    }

    // How far into the input (as NumberReader::consumed counts) the bytes are mapped rather
    // than read: up to the file's size at the start, 0 once mapping has failed.
    [[nodiscard]] std::uint64_t mappedBytes() const {
        return mapped_ && !endedShort_ && mapEnd_ > start_
                   ? static_cast<std::uint64_t>(mapEnd_ - start_)
                   : 0;
    }

    // Lends from `consumed` bytes into the input on, at most mappedBytes(), at the next call:
    // the current window is dropped. The reader is moved alike (NumberReader::moveTo).
    void seek(std::uint64_t consumed);

    // Bytes of the file mapped apart from the reader's window, for readers on other threads:
    // `at` is the byte `from` bytes into the input, with `before` bytes readable before it
    // and `size` from it on (the file's bytes up to its size at the start, then zeros to the
    // page's end). Empty (`at` nullptr) when the file cannot be mapped. One at a time; a page
    // lost after it was populated reads as zeros, as in the reader's window.
    struct Stretch {
        const char* at = nullptr;
        std::uint64_t from = 0;
        std::size_t before = 0;
        std::size_t size = 0;
    };
    // Maps [from, to) of the input, and the bytes a block parse reads around them where the
    // file has them; nothing is populated yet.
    Stretch mapStretch(std::uint64_t from, std::uint64_t to);
    // Populates the stretch's pages that hold [begin, end), as the reader's window is; false
    // when a page cannot be read (an I/O error, or past an end that moved). Any thread.
    static bool populateStretch(const char* begin, const char* end);
    // Drops the stretch's whole pages in [begin, end) from the process, as release does the
    // window's. Any thread.
    static void releaseStretch(const char* begin, const char* end);
    void unmapStretch();

    // What the byte a reader stopped on says of the bytes it read. A page the file cannot
    // give any more (cut off, or failing with an I/O error) reads as zeros, and so does the
    // rest of a page past a new end; a zero stops a reader, as the end of the input does.
    enum class Fault : std::uint8_t {
        none,        // the bytes read were the file's
        unreadable,  // the file failed to give a page: errno in `error`
        shrank,      // the file ended before the bytes read, or before its size at the start
        changed,     // the file holds other bytes than those read where the reader stopped
    };
    struct Verdict {
        Fault fault = Fault::none;
        int error = 0;
        // The number before the stop ran up to it: it may be cut short, and is not the file's.
        bool cutNumber = false;
    };
    // The verdict on a reader that stopped `consumed` bytes from where this began, after
    // the end of the input or a byte that cannot go on a number. Only a stop on a zero, on a
    // digit (which cannot stop a reader) or on a page that was lost costs a pread(2) of the
    // file there; any other byte stopped the reader as it stands in the file.
    [[nodiscard]] Verdict verify(std::uint64_t consumed) const;

private:
    void unmap();
    // The byte at file offset `offset` as the current window shows it; -1 outside it.
    [[nodiscard]] int shown(off_t offset) const;
    // What the mapped byte at `at` a reader stopped on says.
    [[nodiscard]] Verdict judgeMapped(off_t at) const;

    int descriptor_;
    std::size_t window_;
    bool mapped_ = false;
    off_t start_ = 0;          // the file offset of the first byte lent
    off_t next_ = 0;           // the file offset of the next byte to lend
    off_t size_ = 0;           // the file's size at the start
    off_t mapEnd_ = 0;         // where mapping stops: bytes past it are read
    bool endedShort_ = false;  // pread(2) found the end before size_
    char* map_ = nullptr;      // the current window, and its length
    std::size_t mapLength_ = 0;
    char* stretch_ = nullptr;  // the stretch mapped apart, and its length
    std::size_t stretchLength_ = 0;
};

}  // namespace stable_stretch
