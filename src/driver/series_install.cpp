#include "driver/series_install.hpp"

#include <algorithm>

#include "driver/page_prefault.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

std::size_t seriesCapacity() { return static_cast<std::size_t>(kStackCapacity); }

bool installSeries(const std::int32_t* values, std::size_t count) {
    if (count > seriesCapacity()) {
        return false;
    }
    prefaultForWriting(sequence, count * sizeof sequence[0]);
    std::copy_n(values, count, sequence);
    sequenceLength = static_cast<std::int32_t>(count);
    return true;
}

}  // namespace stable_stretch
