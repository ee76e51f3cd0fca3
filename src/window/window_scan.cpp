#include "window/window_scan.hpp"

#include <cassert>
#include <limits>

#include "window/bulk_window_dispatch.hpp"

namespace stable_stretch {

alignas(kTableAlignment) std::int32_t sequence[kStackCapacity];
std::int32_t sequenceLength;

AnswerPair scanLongestWindow(std::int32_t tolerance) {
    assert(sequenceLength <= kStackCapacity);
    return activeBulkWindowOps().sweep(tolerance, std::numeric_limits<std::int32_t>::max());
}

}  // namespace stable_stretch
