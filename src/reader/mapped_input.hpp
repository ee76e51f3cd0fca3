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
    // The file's bytes after the size it had at the start, or after a mapping fails, are
    // read by pread(2) into the reader's buffer; all of them by read(2), when it is not
    // mapped at all.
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

    // Whether the file was cut short under the bytes a reader has taken, `consumed` of them
    // from where this began: a page past its new end then reads as zeros, and the rest of
    // the last page is zeros too, so what was read there is not the file's.
    [[nodiscard]] bool shrank(std::uint64_t consumed) const;

private:
    void unmap();

    int descriptor_;
    std::size_t window_;
    bool mapped_ = false;
    off_t start_ = 0;      // the file offset of the first byte lent
    off_t next_ = 0;       // the file offset of the next byte to lend
    off_t size_ = 0;       // the file's size at the start
    off_t mapEnd_ = 0;     // where mapping stops: bytes past it are read
    char* map_ = nullptr;  // the current window, and its length
    std::size_t mapLength_ = 0;
};

}  // namespace stable_stretch
