// When a long window goes back to the queue's cycles: at every length a sequence may have,
// up to the 32-bit end, without overflow (the sanitizer build reports one).

#include "window/hand_over.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace stable_stretch::bulk {
namespace {

constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

struct SteadyCase {
    std::int32_t from;
    std::int32_t bestLength;
    std::int32_t end;
    std::int32_t expected;
};

TEST(HandOverTest, SteadyEndAtEveryScale) {
    const SteadyCase cases[] = {
        {0, 64, 1000, 128},                // far from the end: two lengths on
        {0, 64, 320, 320},                 // five lengths left: stays for good
        {0, 64, 321, 128},                 // one more value: goes back
        {100, 1, 106, 102},                //
        {0, 429496730, kMost, kMost},      // five lengths pass the 32-bit range
        {0, kMost / 2, kMost, kMost},      // twice the length would too
        {0, kMost, kMost, kMost},          // the window is the whole sequence
        {kMost - 64, 64, kMost, kMost},    // at the end of the range
        {0, 400000000, kMost, 800000000},  // five lengths short of the end
        {1000000000, 200000000, kMost, 1400000000},
    };
    for (const SteadyCase& c : cases) {
        EXPECT_EQ(steadyEnd(c.from, c.bestLength, c.end), c.expected)
            << "from " << c.from << ", length " << c.bestLength << ", end " << c.end;
    }
    // Evaluated by the compiler too, where an overflow does not compile.
    static_assert(steadyEnd(0, kMost, kMost) == kMost);
    static_assert(steadyEnd(0, 429496730, kMost) == kMost);
}

}  // namespace
}  // namespace stable_stretch::bulk
