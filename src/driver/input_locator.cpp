#include "driver/input_locator.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <span>

namespace stable_stretch {

namespace {

// Each pass over a regular file reads this much at a time, into memory of its own: the stack
// may be small (ulimit -s), and only where that memory cannot be had into kSmallChunk on it.
constexpr std::size_t kChunk = 65536;
constexpr std::size_t kSmallChunk = 512;

// A buffer for one pass: on the heap, or failing that the small one given.
class PassBuffer {
public:
    explicit PassBuffer(std::span<char> fallback)
        : owned_(new (std::nothrow) char[kChunk]),
          bytes_(owned_ != nullptr ? std::span<char>(owned_.get(), kChunk) : fallback) {}
    [[nodiscard]] std::span<char> bytes() const { return bytes_; }

private:
    std::unique_ptr<char[]> owned_;
    std::span<char> bytes_;
};

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Line ends in `text`, counted in blocks of 255 bytes into one-byte counters that cannot
// overflow, a form compilers turn into wide byte compares: a whole fill of a pipe costs a few
// microseconds.
std::uint64_t countLineEnds(std::string_view text) {
    constexpr std::size_t kBlock = 255;
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
        const std::size_t end = std::min(text.size(), at + kBlock);
        std::uint8_t count = 0;
        for (std::size_t i = at; i < end; ++i) {
            count = static_cast<std::uint8_t>(count + (text[i] == '\n' ? 1 : 0));
        }
        total += count;
    }
    return total;
}

}  // namespace

TextPosition advance(TextPosition from, std::string_view text) {
    const std::size_t lastLineEnd = text.rfind('\n');
    if (lastLineEnd == std::string_view::npos) {
        from.column += text.size();
        return from;
    }
    from.line += countLineEnds(text);
    from.column = 1 + (text.size() - lastLineEnd - 1);
    return from;
}

InputLocator::InputLocator(NumberReader::Source source, void* context, int descriptor)
    : source_(source), context_(context), descriptor_(descriptor) {
    struct stat status {};
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        start_ = lseek(descriptor, 0, SEEK_CUR);
        regularFile_ = start_ >= 0;
    }
}

std::int64_t InputLocator::bytesFrom(std::uint64_t offset) const {
    struct stat status {};
    if (!regularFile_ || fstat(descriptor_, &status) != 0) {
        return -1;
    }
    const std::int64_t at = start_ + static_cast<std::int64_t>(offset);
    return status.st_size > at ? status.st_size - at : 0;
}

std::ptrdiff_t InputLocator::fill(void* locator, char* buffer, std::size_t capacity) {
    auto& self = *static_cast<InputLocator*>(locator);
    // The reader asks again only once the last fill is used up, so it can be counted now.
    if (!self.regularFile_ && self.filled_ > 0) {
        self.atFillStart_ = advance(self.atFillStart_, {self.fill_, self.filled_});
        self.lastOfPrevious_ = self.fill_[self.filled_ - 1];
    }
    self.fillStart_ += self.filled_;
    self.fill_ = buffer;
    self.filled_ = 0;
    const bool ahead = self.aheadCount_ > 0 || self.aheadStatus_ <= 0;
    if (!ahead && self.waitingFlush_ != nullptr && self.wouldWait()) {
        // A failure shows at the next line written.
        static_cast<void>(self.waitingFlush_->flush());
    }
    const std::ptrdiff_t got =
        ahead ? self.takeAhead(buffer, capacity) : self.source_(self.context_, buffer, capacity);
    if (got > 0) {
        self.filled_ = static_cast<std::size_t>(got);
    }
    return got;
}

bool InputLocator::endsAt(std::uint64_t offset) const {
    if (regularFile_) {
        return bytesFrom(offset) == 0;
    }
    return aheadStatus_ == 0 && offset == fillStart_ + filled_ + aheadCount_;
}

bool InputLocator::wouldWait() const {
    if (regularFile_ || descriptor_ < 0) {
        return false;
    }
    pollfd ready{descriptor_, POLLIN, 0};
    return poll(&ready, 1, 0) == 0;
}

TextPosition InputLocator::locate(std::uint64_t offset) const {
    if (!regularFile_) {
        if (offset >= fillStart_) {
            const std::uint64_t into = std::min<std::uint64_t>(offset - fillStart_, filled_);
            return advance(atFillStart_, {fill_, static_cast<std::size_t>(into)});
        }
        const std::uint64_t back = fillStart_ - offset;
        if (back < atFillStart_.column) {  // no line end between the two
            return {atFillStart_.line, atFillStart_.column - back};
        }
        return {0, 0};
    }
    TextPosition position;
    char small[kSmallChunk];
    const PassBuffer buffer(small);
    char* const chunk = buffer.bytes().data();
    std::uint64_t done = 0;
    while (done < offset) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.bytes().size(), offset - done));
        const ssize_t got = pread(descriptor_, chunk, want, start_ + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the file shrank or failed since: the position as far as it goes
        }
        position = advance(position, {chunk, static_cast<std::size_t>(got)});
        done += static_cast<std::uint64_t>(got);
    }
    return position;
}

std::size_t InputLocator::bytesAt(std::uint64_t offset, char* out, std::size_t size) const {
    if (regularFile_) {
        const ssize_t got = pread(descriptor_, out, size, start_ + static_cast<off_t>(offset));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    if (size > 0 && fillStart_ > 0 && offset == fillStart_ - 1) {
        out[0] = lastOfPrevious_;
        return 1;
    }
    if (offset < fillStart_) {
        return 0;
    }
    std::size_t count = 0;
    const std::uint64_t fillEnd = fillStart_ + filled_;
    if (offset < fillEnd) {
        const auto into = static_cast<std::size_t>(offset - fillStart_);
        count = std::min(size, filled_ - into);
        std::copy_n(fill_ + into, count, out);
        offset += count;
    }
    // Past the fill, the bytes read ahead for the reader's next fill, read on as far as asked.
    const std::uint64_t into = offset - fillEnd;
    if (count == size || into >= kAhead) {
        return count;
    }
    const auto from = static_cast<std::size_t>(into);
    readAhead(std::min(from + (size - count), kAhead));
    if (aheadCount_ > from) {
        const std::size_t more = std::min(size - count, aheadCount_ - from);
        std::copy_n(ahead_.data() + from, more, out + count);
        count += more;
    }
    return count;
}

void InputLocator::readAhead(std::size_t size) const {
    if (ahead_.size() < size) {
        ahead_.resize(size);
    }
    // Only what is asked for, so as not to wait on a pipe for more.
    while (aheadCount_ < size && aheadStatus_ > 0) {
        const std::ptrdiff_t got =
            source_(context_, ahead_.data() + aheadCount_, size - aheadCount_);
        if (got > 0) {
            aheadCount_ += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            aheadStatus_ = got < 0 ? -1 : 0;
            aheadError_ = got < 0 ? errno : 0;
        }
    }
}

std::ptrdiff_t InputLocator::takeAhead(char* buffer, std::size_t capacity) {
    if (aheadCount_ == 0) {
        errno = aheadError_;
        return aheadStatus_;  // the end or the failure stays, as the reader takes them
    }
    const std::size_t count = std::min(capacity, aheadCount_);
    std::copy_n(ahead_.data(), count, buffer);
    std::copy(ahead_.data() + count, ahead_.data() + aheadCount_, ahead_.data());
    aheadCount_ -= count;
    return static_cast<std::ptrdiff_t>(count);
}

std::int64_t InputLocator::findNonSpace(std::uint64_t offset) const {
    if (!regularFile_) {
        return -1;
    }
    char small[kSmallChunk];
    const PassBuffer buffer(small);
    char* const chunk = buffer.bytes().data();
    for (;;) {
        const ssize_t got =
            pread(descriptor_, chunk, buffer.bytes().size(), start_ + static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        const std::string_view text(chunk, static_cast<std::size_t>(got));
        const auto* const found = std::find_if_not(text.begin(), text.end(), isWhiteSpace);
        if (found != text.end()) {
            return static_cast<std::int64_t>(offset) + (found - text.begin());
        }
        offset += static_cast<std::uint64_t>(got);
    }
}

}  // namespace stable_stretch
