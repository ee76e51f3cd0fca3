#include "reader/mapped_input.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <limits>

namespace stable_stretch {

namespace {

// The window being read, for the bus-error handler: a file cut short under a mapping makes
// every read of a page past its new end fault. One mapped input at a time.
char* volatile windowBegin = nullptr;
char* volatile windowEnd = nullptr;
std::atomic<off_t> windowOffset{0};  // the file offset of windowBegin
// The file offset from which the bytes read are zeros standing in for lost pages, and
// whether the file ended before that page when it was lost (else it failed to give it).
constexpr off_t kNothingLost = std::numeric_limits<off_t>::max();
std::atomic<off_t> firstLost{kNothingLost};
std::atomic<bool> lostPastEnd{false};
std::atomic<int> windowFile{-1};  // the mapped file's descriptor
// The stretch mapped apart for other threads: a lost page there reads as zeros too, which
// stop its readers, and is not noted, as the reader's window reads those bytes again.
std::atomic<char*> stretchBegin{nullptr};
std::atomic<char*> stretchEnd{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free, "used in a signal handler");
static_assert(std::atomic<off_t>::is_always_lock_free, "used in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
std::size_t pageSize = 4096;
struct sigaction previousAction {};

// A block parse reads this many bytes before where it starts: the window begins early
// enough for them.
constexpr off_t kLead = 16;

void onBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
    char* const begin = windowBegin;
    char* const end = windowEnd;
    const auto* const address = static_cast<const char*>(info->si_addr);
    const std::less_equal<const char*> notAfter;
    if (begin != nullptr && notAfter(begin, address) && !notAfter(end, address)) {
        // Zeros in place of the pages that are gone: the read that faulted goes on, and the
        // run says afterwards that the file shrank, if it read any of them.
        const std::size_t into = static_cast<std::size_t>(address - begin) & ~(pageSize - 1);
        void* const zeros = mmap(begin + into, static_cast<std::size_t>(end - begin) - into,
                                 PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            const off_t lost =
                windowOffset.load(std::memory_order_relaxed) + static_cast<off_t>(into);
            if (lost < firstLost.load(std::memory_order_relaxed)) {
                firstLost.store(lost, std::memory_order_relaxed);
                // Asked now, as the file may grow back before the run looks.
                struct stat status {};
                lostPastEnd.store(fstat(windowFile.load(std::memory_order_relaxed), &status) == 0 &&
                                      status.st_size <= lost,
                                  std::memory_order_relaxed);
            }
            return;
        }
    }
    char* const stretch = stretchBegin.load(std::memory_order_relaxed);
    char* const stretchStop = stretchEnd.load(std::memory_order_relaxed);
    if (stretch != nullptr && notAfter(stretch, address) && !notAfter(stretchStop, address)) {
        const std::size_t into = static_cast<std::size_t>(address - stretch) & ~(pageSize - 1);
        if (mmap(stretch + into, static_cast<std::size_t>(stretchStop - stretch) - into, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            return;
        }
    }
    // Not a fault of ours: the fault repeats under the action there was before.
    sigaction(SIGBUS, &previousAction, nullptr);
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Maps the window's pages by one call. A page the file cannot give (an I/O error, or past an
// end that moved) fails the call at once, where MAP_POPULATE would ask for it again and
// again, forever: false then, and the window is read by pread(2) instead, which meets the
// error or the end as read(2) does.
bool populate(void* map, std::size_t length) {
#ifdef MADV_POPULATE_READ
    // EINVAL: a kernel without it (before 5.14); the pages fault in as they are read.
    return madvise(map, length, MADV_POPULATE_READ) == 0 || errno == EINVAL;
#else
    static_cast<void>(map);
    static_cast<void>(length);
    return true;
#endif
}

// pread(2), asked again when interrupted.
ssize_t readAt(int descriptor, char* into, std::size_t size, off_t offset) {
    ssize_t got = 0;
    do {
        got = pread(descriptor, into, size, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

MappedInput::MappedInput(int descriptor, std::size_t window, std::size_t least)
    : descriptor_(descriptor) {
    pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // A window starts up to a page before the next byte to lend (for the bytes a block
    // parse reads before it): one page long, it could end before that byte.
    window_ = std::max<std::size_t>((window + pageSize - 1) & ~(pageSize - 1), 2 * pageSize);
    firstLost.store(kNothingLost, std::memory_order_relaxed);
    lostPastEnd.store(false, std::memory_order_relaxed);
    windowFile.store(descriptor, std::memory_order_relaxed);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    next_ = lseek(descriptor, 0, SEEK_CUR);
    if (next_ < 0 || status.st_size - next_ < static_cast<off_t>(least)) {
        next_ = 0;
        return;
    }
    start_ = next_;
    size_ = status.st_size;
    mapEnd_ = size_;
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    mapped_ = sigaction(SIGBUS, &action, &previousAction) == 0;
}

MappedInput::~MappedInput() {
    unmap();
    unmapStretch();
    if (mapped_) {
        sigaction(SIGBUS, &previousAction, nullptr);
    }
}

void MappedInput::unmap() {
    if (map_ != nullptr) {
        windowBegin = nullptr;
        windowEnd = nullptr;
        munmap(map_, mapLength_);
        map_ = nullptr;
        mapLength_ = 0;
    }
}

void MappedInput::seek(std::uint64_t consumed) {
    unmap();
    next_ = start_ + static_cast<off_t>(consumed);
}

MappedInput::Stretch MappedInput::mapStretch(std::uint64_t from, std::uint64_t to) {
    unmapStretch();
    const off_t first = start_ + static_cast<off_t>(from);
    const off_t last = std::min(start_ + static_cast<off_t>(to), mapEnd_);
    if (!mapped_ || endedShort_ || last <= first) {
        return {};
    }
    // From the page before, for the bytes a block parse reads before `from`; to the end of
    // the page `to` falls in, whose bytes past the file's end read as zeros.
    const off_t page = static_cast<off_t>(pageSize);
    const off_t mapFrom = std::max<off_t>(first - kLead, 0) / page * page;
    const off_t mapTo = (last + page - 1) / page * page;
    void* const map = mmap(nullptr, static_cast<std::size_t>(mapTo - mapFrom), PROT_READ,
                           MAP_PRIVATE, descriptor_, mapFrom);
    if (map == MAP_FAILED) {
        return {};
    }
    stretch_ = static_cast<char*>(map);
    stretchLength_ = static_cast<std::size_t>(mapTo - mapFrom);
    stretchBegin.store(stretch_, std::memory_order_relaxed);
    stretchEnd.store(stretch_ + stretchLength_, std::memory_order_relaxed);
    return {stretch_ + (first - mapFrom), from, static_cast<std::size_t>(first - mapFrom),
            static_cast<std::size_t>(mapTo - first)};
}

bool MappedInput::populateStretch(const char* begin, const char* end) {
    // The stretch starts on a page and ends on one: whole pages around [begin, end) lie in it.
    const char* const stretch = stretchBegin.load(std::memory_order_relaxed);
    const auto page = static_cast<std::ptrdiff_t>(pageSize);
    const char* const from = stretch + (begin - stretch) / page * page;
    const char* const to = stretch + (end - stretch + page - 1) / page * page;
    // madvise(2) takes the address as not const; populating writes nothing.
    return to <= from ||
           populate(const_cast<char*>(from), static_cast<std::size_t>(to - from));  // NOLINT
}

void MappedInput::releaseStretch(const char* begin, const char* end) {
    const char* const stretch = stretchBegin.load(std::memory_order_relaxed);
    const auto page = static_cast<std::ptrdiff_t>(pageSize);
    const char* const from = stretch + (begin - stretch + page - 1) / page * page;
    const char* const to = stretch + (end - stretch) / page * page;
    if (from < to) {
        madvise(const_cast<char*>(from), static_cast<std::size_t>(to - from),  // NOLINT
                MADV_DONTNEED);
    }
}

void MappedInput::unmapStretch() {
    if (stretch_ != nullptr) {
        stretchBegin.store(nullptr, std::memory_order_relaxed);
        stretchEnd.store(nullptr, std::memory_order_relaxed);
        munmap(stretch_, stretchLength_);
        stretch_ = nullptr;
        stretchLength_ = 0;
    }
}

int MappedInput::shown(off_t offset) const {
    const off_t from = windowOffset.load(std::memory_order_relaxed);
    if (map_ == nullptr || offset < from || offset - from >= static_cast<off_t>(mapLength_)) {
        return -1;
    }
    // Volatile: a page lost since faults here, and the bus-error handler puts zeros there.
    const volatile char* const byte = map_ + (offset - from);
    return static_cast<unsigned char>(*byte);
}

MappedInput::Verdict MappedInput::judgeMapped(off_t at) const {
    const int byte = shown(at);  // first: it may lose the page
    Verdict verdict;
    if (firstLost.load(std::memory_order_relaxed) <= at) {
        if (lostPastEnd.load(std::memory_order_relaxed)) {
            verdict.fault = Fault::shrank;
            return verdict;
        }
        // The page could not be read: asked again for the system's reason, EIO if it now can.
        // A few bytes from its start are enough to have the page read again, and no large
        // buffer goes on a stack that may be small (ulimit -s).
        const off_t page = static_cast<off_t>(pageSize);
        char bytes[256];
        const off_t from = at / page * page;
        const std::size_t size = std::min<std::size_t>(sizeof bytes, pageSize);
        verdict.fault = Fault::unreadable;
        verdict.error = readAt(descriptor_, bytes, size, from) < 0 ? errno : EIO;
        return verdict;
    }
    if (byte > 0 && !isDigit(byte)) {
        return verdict;  // it stops a reader, and it is the file's
    }
    char held = 0;
    const ssize_t got = readAt(descriptor_, &held, 1, at);
    if (got < 0) {
        verdict.fault = Fault::unreadable;
        verdict.error = errno;
    } else if (got == 0) {
        verdict.fault = Fault::shrank;
    } else if (isDigit(static_cast<unsigned char>(held)) ||
               (byte >= 0 && static_cast<unsigned char>(held) != byte)) {
        verdict.fault = Fault::changed;
    }
    return verdict;
}

MappedInput::Verdict MappedInput::verify(std::uint64_t consumed) const {
    Verdict verdict;
    if (!mapped_) {
        return verdict;
    }
    const off_t at = start_ + static_cast<off_t>(consumed);
    if (endedShort_) {
        verdict.fault = Fault::shrank;
    } else if (at < mapEnd_) {
        verdict = judgeMapped(at);
    }
    // Bytes read by pread(2) past the mapped part were the file's as they came.
    if (verdict.fault != Fault::none && at > start_) {
        int before = shown(at - 1);
        char held = 0;
        if (before < 0 && readAt(descriptor_, &held, 1, at - 1) == 1) {
            before = static_cast<unsigned char>(held);
        }
        verdict.cutNumber = isDigit(before);
    }
    return verdict;
}

void MappedInput::release(void* input, const char* upTo) {
    const auto& self = *static_cast<const MappedInput*>(input);
    const std::less_equal<const char*> notAfter;
    if (self.map_ != nullptr && notAfter(self.map_, upTo) &&
        notAfter(upTo, self.map_ + self.mapLength_)) {
        const std::size_t whole = static_cast<std::size_t>(upTo - self.map_) & ~(pageSize - 1);
        if (whole > 0) {
            madvise(self.map_, whole, MADV_DONTNEED);
        }
    }
}

NumberReader::LentBytes MappedInput::lend(void* input, char* buffer, std::size_t capacity) {
    auto& self = *static_cast<MappedInput*>(input);
    self.unmap();
    if (self.mapped_ && self.next_ < self.mapEnd_) {
        const off_t page = static_cast<off_t>(pageSize);
        const off_t from = std::max<off_t>(self.next_ - kLead, 0) / page * page;
        const off_t length = std::min<off_t>(static_cast<off_t>(self.window_),
                                             (self.mapEnd_ - from + page - 1) / page * page);
        void* map = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE,
                         self.descriptor_, from);
        if (map != MAP_FAILED && !populate(map, static_cast<std::size_t>(length))) {
            munmap(map, static_cast<std::size_t>(length));
            map = MAP_FAILED;
        }
        if (map != MAP_FAILED) {
            self.map_ = static_cast<char*>(map);
            self.mapLength_ = static_cast<std::size_t>(length);
            windowOffset.store(from, std::memory_order_relaxed);
            windowBegin = self.map_;
            windowEnd = self.map_ + self.mapLength_;
            // Up to the window's end, or the file's; the rest of its last page reads as zeros.
            const off_t end = std::min(from + length, self.mapEnd_);
            const NumberReader::LentBytes lent{self.map_ + (self.next_ - from), end - self.next_,
                                               static_cast<std::size_t>(self.next_ - from),
                                               static_cast<std::size_t>(from + length - end)};
            self.next_ = end;
            return lent;
        }
        // Not mappable after all, or a page the file cannot give: read from here on.
        self.mapEnd_ = self.next_;
    }
    // What the file gained since the start, or all of it when it is not mapped.
    const ssize_t got = self.mapped_ ? pread(self.descriptor_, buffer, capacity, self.next_)
                                     : read(self.descriptor_, buffer, capacity);
    if (got > 0) {
        self.next_ += got;
    } else if (got == 0 && self.mapped_ && self.next_ < self.size_) {
        self.endedShort_ = true;
    }
    return {buffer, got, 0, got > 0 ? capacity - static_cast<std::size_t>(got) : 0};
}

}  // namespace stable_stretch
