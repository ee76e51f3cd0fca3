#include "driver/series_install.hpp"

#include <limits>

#include "driver/page_prefault.hpp"

#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

std::size_t seriesCapacity() {
    return static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

std::int32_t* growSeries(void* /*context*/, std::size_t capacity) {
    if (capacity > seriesCapacity() || !reserveSequence(static_cast<std::int64_t>(capacity))) {
        return nullptr;
    }
    return sequence;
}

void prepareSeries(void* /*context*/, std::int32_t* from, std::size_t count) {
    prefaultForWriting(from, count * sizeof(std::int32_t));
}

bool installSeries(std::size_t count) {
    const auto length = static_cast<std::int64_t>(count);
    // The room the reader doubled into and did not fill is given back before the window's
    // tables are asked for: a series needs the address space the same values in e.in do.
    fitSequence(length);
    if (count > seriesCapacity() || !reserveQueue(length)) {
        return false;
    }
    sequenceLength = static_cast<std::int32_t>(count);
    return true;
}

}  // namespace stable_stretch
