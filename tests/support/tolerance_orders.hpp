#pragma once
// Orders in which a batch asks its tolerances, for the table's tests and benchmark: random,
// increasing, decreasing, a few values repeated, and every class. O(count log count).

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

namespace stable_stretch::testing {

enum class ToleranceOrder { random, increasing, decreasing, repeated, classes };

inline constexpr ToleranceOrder kAllToleranceOrders[] = {
    ToleranceOrder::random, ToleranceOrder::increasing, ToleranceOrder::decreasing,
    ToleranceOrder::repeated, ToleranceOrder::classes};

inline std::string_view orderName(ToleranceOrder order) {
    constexpr std::array<std::string_view, 5> kNames{"random", "increasing", "decreasing",
                                                     "repeated", "classes"};
    return kNames[static_cast<std::size_t>(order)];
}

// The number of values that the repeated order draws from.
inline constexpr std::size_t kRepeatedValues = 20;

// `count` tolerances in `order`, drawn from 0 to a little above `wholeRange` (the range of the
// whole sequence), where the answers are: above it every tolerance answers (1, N).
inline std::vector<std::int32_t> makeToleranceOrder(ToleranceOrder order, std::size_t count,
                                                    std::int32_t wholeRange, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const std::int64_t top = std::int64_t{wholeRange} + std::int64_t{wholeRange} / 16 + 1;
    std::uniform_int_distribution<std::int64_t> any(
        0, std::min<std::int64_t>(top, std::numeric_limits<std::int32_t>::max()));
    const auto draw = [&] { return static_cast<std::int32_t>(any(random)); };
    std::vector<std::int32_t> tolerances(count);
    switch (order) {
        case ToleranceOrder::random:
            std::generate(tolerances.begin(), tolerances.end(), draw);
            break;
        case ToleranceOrder::increasing:
            std::generate(tolerances.begin(), tolerances.end(), draw);
            std::sort(tolerances.begin(), tolerances.end());
            break;
        case ToleranceOrder::decreasing:
            std::generate(tolerances.begin(), tolerances.end(), draw);
            std::sort(tolerances.begin(), tolerances.end(), std::greater<>());
            break;
        case ToleranceOrder::repeated: {
            std::array<std::int32_t, kRepeatedValues> values{};
            std::generate(values.begin(), values.end(), draw);
            for (std::int32_t& t : tolerances) {
                t = values[random() % values.size()];
            }
            break;
        }
        case ToleranceOrder::classes: {
            constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
            constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
            const std::int32_t fixed[] = {
                kIntMin,        -2000000001, -2000000000,    -1,         0,      1,
                wholeRange - 1, wholeRange,  wholeRange + 1, 2000000000, kIntMax};
            for (std::size_t i = 0; i < count; ++i) {
                tolerances[i] = i % 2 == 0 ? fixed[(i / 2) % std::size(fixed)] : draw();
            }
            break;
        }
    }
    return tolerances;
}

}  // namespace stable_stretch::testing
