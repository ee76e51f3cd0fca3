#include "driver/page_prefault.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 6;

// What was in the memory stays: the hint must never discard a page (as a wrong advice such
// as "not needed" would, zeroing it), whatever the range's alignment or size.
TEST(PagePrefault, KeepsWhatTheRangeAndItsNeighboursHold) {
    struct Range {
        std::size_t offset;
        std::size_t bytes;
    };
    const Range ranges[] = {
        {0, 0},                      // nothing
        {0, kPages * kPage},         // whole pages only
        {1, kPages * kPage - 1},     // the first page only partly inside
        {100, 200},                  // inside one page, no whole page in it
        {kPage - 4, 2 * kPage + 8},  // both ends partial
        {3 * kPage, 3 * kPage},      // up to the buffer's end
    };
    for (const Range range : ranges) {
        alignas(kPage) static unsigned char memory[kPages * kPage];
        for (std::size_t i = 0; i < sizeof memory; ++i) {
            memory[i] = static_cast<unsigned char>(i * 7 + range.offset);
        }
        stable_stretch::prefaultForWriting(memory + range.offset, range.bytes);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < sizeof memory; ++i) {
            changed += memory[i] != static_cast<unsigned char>(i * 7 + range.offset) ? 1 : 0;
        }
        EXPECT_EQ(changed, 0U) << "offset " << range.offset << ", " << range.bytes << " bytes";
    }
}

// Fresh memory, never touched: it reads as zeros afterwards and takes writes.
TEST(PagePrefault, FreshMemoryStaysZeroAndWritable) {
    alignas(kPage) static std::int32_t fresh[kPages * kPage / sizeof(std::int32_t)];
    stable_stretch::prefaultForWriting(fresh, sizeof fresh);
    std::int64_t sum = 0;
    for (const std::int32_t value : fresh) {
        sum += value;
    }
    EXPECT_EQ(sum, 0);
    fresh[kPage] = 5;
    EXPECT_EQ(fresh[kPage], 5);
}

}  // namespace
