#pragma once
// Long windows' front: the extrema from each position of a block to its end, in sequence
// order, or the block's own values where they run one way; one backward pass a block.

#include <cstdint>

#include "window/min_max_stack.hpp"
#include "window/one_way_steps.hpp"
#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

// The front's extrema: entry p - first for position p, those of positions p to end - 1,
// as far as any step's window tells (see fill); stored in the maxima and minima of a
// stack's tables (the queue's own front, whose top stays 0), or the sequence itself.
template <class Lanes>
struct LongFront {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    using Seen = SeenValues<Lanes>;
    using OneWay = OneWaySteps<Lanes>;
    using Way = typename OneWay::Way;

    const std::int32_t* maxima;
    const std::int32_t* minima;
    std::int32_t first;
    std::int32_t end;
    std::int32_t* tableMax;  // where they are stored
    std::int32_t* tableMin;
    Way way = Way::mixed;  // the way the values run where they stand for them

    // An empty front at `left`, to be stored in a stack's tables.
    static LongFront emptyAt(MinMaxStack& tables, std::int32_t left) {
        return {tables.maxima, tables.minima, left, left, tables.maxima, tables.minima};
    }

    // Moves positions first to past - 1 onto the front: its extrema from each position on,
    // one backward pass of suffix max and min, a vector at a time. The values join `seen`:
    // the queue's methods may have entered them.
    // Where they run one way and the value after them goes on so (a trend), the values
    // themselves stand for those extrema and nothing is stored: every step's window takes in
    // that value, so, rising, its largest value lies in back and its smallest is its first;
    // falling, the other way round.
    static void fill(const std::int32_t* values, LongFront& front, std::int32_t first,
                     std::int32_t past, std::int32_t sequenceEnd, Seen& seen) {
        front.first = first;
        front.end = past;
        front.way = OneWay::wayOfVectors(values, first, past, sequenceEnd);
        if (front.way != Way::mixed) {
            front.maxima = values + first;
            front.minima = values + first;
            const std::int32_t a = values[first];
            const std::int32_t b = values[past - 1];
            seen.lowest = Lanes::min(seen.lowest, Lanes::broadcast(a < b ? a : b));
            seen.highest = Lanes::max(seen.highest, Lanes::broadcast(a < b ? b : a));
            return;
        }
        front.maxima = front.tableMax;
        front.minima = front.tableMin;
        const Vec lowest = Lanes::broadcast(static_cast<std::int32_t>(0x80000000U));
        const Vec highest = Lanes::broadcast(0x7FFFFFFF);
        Vec carryMax = lowest;
        Vec carryMin = highest;
        const std::int32_t count = past - first;
        for (std::int32_t at = (count - 1) / kWidth * kWidth; at >= 0; at -= kWidth) {
            const int lanes = count - at < kWidth ? static_cast<int>(count - at) : kWidth;
            Vec forMax = lanes == kWidth ? Lanes::load(values + first + at)
                                         : Lanes::loadFirst(values + first + at, lanes);
            Vec forMin = forMax;
            if (lanes < kWidth) {  // lanes past the block fold in nothing
                forMax = Lanes::selectFirst(forMax, lowest, lanes);
                forMin = Lanes::selectFirst(forMin, highest, lanes);
            }
            seen.lowest = Lanes::min(seen.lowest, forMin);
            seen.highest = Lanes::max(seen.highest, forMax);
            const Vec largest = Lanes::max(Lanes::suffixMax(forMax), carryMax);
            const Vec smallest = Lanes::min(Lanes::suffixMin(forMin), carryMin);
            carryMax = Lanes::broadcastFirst(largest);
            carryMin = Lanes::broadcastFirst(smallest);
            // Whole vectors: lanes past the block land on entries never read, or in the
            // tables' padding (kTablePadding).
            Lanes::store(front.tableMax + at, largest);
            Lanes::store(front.tableMin + at, smallest);
        }
    }

    // fill at width 1: one backward pass with the two running extrema in scalars. The
    // values have all entered before, so they are in `seen` already.
    static void fillOneByOne(const std::int32_t* values, LongFront& front, std::int32_t first,
                             std::int32_t end) {
        std::int32_t largest = static_cast<std::int32_t>(0x80000000U);
        std::int32_t smallest = 0x7FFFFFFF;
        std::int32_t* const maxima = front.tableMax;
        std::int32_t* const minima = front.tableMin;
        front.maxima = maxima;
        front.minima = minima;
        front.way = Way::mixed;
        for (std::int32_t at = end - first - 1; at >= 0; --at) {
            const std::int32_t value = values[first + at];
            largest = value > largest ? value : largest;
            smallest = value < smallest ? value : smallest;
            maxima[at] = largest;
            minima[at] = smallest;
        }
        front.first = first;
        front.end = end;
    }
};

}  // namespace stable_stretch::bulk
