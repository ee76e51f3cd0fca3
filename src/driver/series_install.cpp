#include "driver/series_install.hpp"

#include <algorithm>
#include <limits>

#include "driver/page_prefault.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

std::size_t seriesCapacity() {
    return static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

bool installSeries(const std::int32_t* values, std::size_t count) {
    const auto length = static_cast<std::int64_t>(count);
    if (count > seriesCapacity() || !reserveSequence(length) || !reserveQueue(length)) {
        return false;
    }
    prefaultForWriting(sequence, count * sizeof sequence[0]);
    std::copy_n(values, count, sequence);
    sequenceLength = static_cast<std::int32_t>(count);
    return true;
}

}  // namespace stable_stretch
