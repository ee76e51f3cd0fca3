#include "processor/address_headroom.hpp"

#include <sys/mman.h>

namespace stable_stretch {

AddressHeadroom::AddressHeadroom() {
    // Neither readable nor committed: it costs address space alone, which is what a limit
    // (ulimit -v) counts and what threads' stacks and tables use up.
    void* const room =
        mmap(nullptr, kBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    held_ = room == MAP_FAILED ? nullptr : room;
}

AddressHeadroom::~AddressHeadroom() {
    if (held_ != nullptr) {
        munmap(held_, kBytes);
    }
}

}  // namespace stable_stretch
