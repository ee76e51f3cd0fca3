#include "driver/mapped_input.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>

namespace stable_stretch {

namespace {

// The window being read, for the bus-error handler: a file cut short under a mapping makes
// every read of a page past its new end fault. One mapped input at a time.
char* volatile windowStart = nullptr;  // the same place as windowBegin, as a pointer
volatile std::uintptr_t windowBegin = 0;
volatile std::uintptr_t windowEnd = 0;
volatile std::sig_atomic_t shrankUnderWindow = 0;
std::uintptr_t pageSize = 4096;
struct sigaction previousAction {};

// A block parse reads this many bytes before where it starts: the window begins early
// enough for them.
constexpr off_t kLead = 16;

void onBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
    const auto address = std::bit_cast<std::uintptr_t>(info->si_addr);
    if (address >= windowBegin && address < windowEnd) {
        // Zeros in place of the pages that are gone: the read that faulted goes on, and the
        // run says afterwards that the file shrank.
        const std::uintptr_t page = address & ~(pageSize - 1);
        void* const zeros = mmap(windowStart + (page - windowBegin), windowEnd - page, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            shrankUnderWindow = 1;
            return;
        }
    }
    // Not a fault of ours: the fault repeats under the action there was before.
    sigaction(SIGBUS, &previousAction, nullptr);
}

}  // namespace

MappedInput::MappedInput(int descriptor, std::size_t window, std::size_t least)
    : descriptor_(descriptor) {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // A window starts up to a page before the next byte to lend (for the bytes a block
    // parse reads before it): one page long, it could end before that byte.
    window_ = std::max<std::size_t>((window + pageSize - 1) & ~(pageSize - 1), 2 * pageSize);
    shrankUnderWindow = 0;
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    next_ = lseek(descriptor, 0, SEEK_CUR);
    if (next_ < 0 || status.st_size - next_ < static_cast<off_t>(least)) {
        next_ = 0;
        return;
    }
    mapEnd_ = status.st_size;
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    mapped_ = sigaction(SIGBUS, &action, &previousAction) == 0;
}

MappedInput::~MappedInput() {
    unmap();
    if (mapped_) {
        sigaction(SIGBUS, &previousAction, nullptr);
    }
}

void MappedInput::unmap() {
    if (map_ != nullptr) {
        windowStart = nullptr;
        windowBegin = 0;
        windowEnd = 0;
        munmap(map_, mapLength_);
        map_ = nullptr;
        mapLength_ = 0;
    }
}

bool MappedInput::shrank() const {
    if (shrankUnderWindow != 0) {
        return true;
    }
    // Cut inside a page, the rest of that page reads as zeros with no bus error to tell:
    // only the file's size shows that bytes which were mapped are gone.
    struct stat status {};
    return mappedTo_ > 0 && fstat(descriptor_, &status) == 0 && status.st_size < mappedTo_;
}

NumberReader::LentBytes MappedInput::lend(void* input, char* buffer, std::size_t capacity) {
    auto& self = *static_cast<MappedInput*>(input);
    self.unmap();
    if (self.mapped_ && self.next_ < self.mapEnd_) {
        const off_t page = static_cast<off_t>(pageSize);
        const off_t from = std::max<off_t>(self.next_ - kLead, 0) / page * page;
        const off_t length = std::min<off_t>(static_cast<off_t>(self.window_),
                                             (self.mapEnd_ - from + page - 1) / page * page);
        void* const map = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ,
                               MAP_PRIVATE | MAP_POPULATE, self.descriptor_, from);
        if (map != MAP_FAILED) {
            self.map_ = static_cast<char*>(map);
            self.mapLength_ = static_cast<std::size_t>(length);
            windowStart = self.map_;
            windowBegin = std::bit_cast<std::uintptr_t>(self.map_);
            windowEnd = windowBegin + self.mapLength_;
            // Up to the window's end, or the file's; the rest of its last page reads as zeros.
            const off_t end = std::min(from + length, self.mapEnd_);
            const NumberReader::LentBytes lent{self.map_ + (self.next_ - from), end - self.next_,
                                               static_cast<std::size_t>(self.next_ - from),
                                               static_cast<std::size_t>(from + length - end)};
            self.next_ = end;
            self.mappedTo_ = end;
            return lent;
        }
        // Not mappable after all: read from here on.
        self.mapEnd_ = self.next_;
    }
    // What the file gained since the start, or all of it when it is not mapped.
    const ssize_t got = self.mapped_ ? pread(self.descriptor_, buffer, capacity, self.next_)
                                     : read(self.descriptor_, buffer, capacity);
    if (got > 0) {
        self.next_ += got;
    }
    return {buffer, got, 0, got > 0 ? capacity - static_cast<std::size_t>(got) : 0};
}

}  // namespace stable_stretch
