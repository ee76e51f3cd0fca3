#include "driver/page_prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>

namespace stable_stretch {

void prefaultForWriting(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) {
        return;
    }
    const auto page = static_cast<std::size_t>(pageSize);
    // Only whole pages inside the range: a page shared with other data is left to fault.
    void* first = start;
    std::size_t space = bytes;
    if (std::align(page, page, first, space) != nullptr) {
        // Failure changes nothing the program relies on.
        static_cast<void>(madvise(first, space / page * page, MADV_POPULATE_WRITE));
    }
#else
    static_cast<void>(start);
    static_cast<void>(bytes);
#endif
}

}  // namespace stable_stretch
