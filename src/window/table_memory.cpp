#include "window/table_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace stable_stretch {

namespace {

// Large pages where the system offers them on request, for a table written whole: 10^8 values
// then take a few hundred page faults instead of a hundred thousand, and fewer misses of the
// address cache. Only from 64 MiB on, where a part-filled last page wastes little.
constexpr std::size_t kLargePageSize = std::size_t{2} << 20U;
constexpr std::size_t kLargePagesFrom = std::size_t{64} << 20U;

std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

void adviseLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    if (size >= kLargePagesFrom) {
        static_cast<void>(madvise(data, size, MADV_HUGEPAGE));  // only a hint
    }
#else
    static_cast<void>(data);
    static_cast<void>(size);
#endif
}

}  // namespace

TableMemory& TableMemory::operator=(TableMemory&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool TableMemory::reserve(std::size_t bytes, bool writtenWhole) {
    if (bytes <= size_) {
        return true;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
        errno = ENOMEM;
        return false;
    }
    const std::size_t size = roundUp(bytes, bytes >= kLargePageSize ? kLargePageSize : page);
    void* const data = data_ == nullptr ? mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                        : mremap(data_, size_, size, MREMAP_MAYMOVE);
    if (data == MAP_FAILED) {
        return false;
    }
    data_ = data;
    size_ = size;
    if (writtenWhole) {
        adviseLargePages(data_, size_);
    }
    return true;
}

void TableMemory::shrink(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = roundUp(bytes == 0 ? 1 : bytes, page);
    if (data_ == nullptr || size >= size_) {
        return;
    }
    // Unmapping the tail keeps the head in place; should it fail, the table stays as it was.
    if (munmap(static_cast<char*>(data_) + size, size_ - size) == 0) {
        size_ = size;
    }
}

void TableMemory::clear() {
    if (data_ != nullptr) {
        static_cast<void>(madvise(data_, size_, MADV_DONTNEED));
    }
}

void TableMemory::unmap() {
    if (data_ != nullptr) {
        munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
}

}  // namespace stable_stretch
