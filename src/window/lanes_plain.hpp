#pragma once
// Plain C++ lanes: the vector layer of the bulk window kernel at width 1, for any processor;
// every operation is one scalar instruction or two.

#include <cstdint>

namespace stable_stretch {

struct PlainLanes {
    static constexpr int kWidth = 1;
    using Vec = std::int32_t;

    static Vec load(const std::int32_t* from) { return *from; }
    static Vec loadFirst(const std::int32_t* from, int /*count*/) { return *from; }
    // Lane i holds from[kWidth - 1 - i], or from[count - 1 - i] for the first `count` lanes.
    static Vec loadReversed(const std::int32_t* from) { return *from; }
    static Vec loadFirstReversed(const std::int32_t* from, int count) { return from[count - 1]; }
    static void store(std::int32_t* to, Vec v) { *to = v; }
    static void storeFirst(std::int32_t* to, Vec v, int /*count*/) { *to = v; }

    // Lanes below `count` from v, the others from fill.
    static Vec selectFirst(Vec v, Vec fill, int count) { return count > 0 ? v : fill; }

    static Vec broadcast(std::int32_t value) { return value; }
    static Vec max(Vec a, Vec b) { return a >= b ? a : b; }
    static Vec min(Vec a, Vec b) { return a <= b ? a : b; }
    // Two's-complement difference, wrapping like the queue's own range.
    static Vec add(Vec a, Vec b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                         static_cast<std::uint32_t>(b));
    }
    static Vec wrappingSub(Vec a, Vec b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                         static_cast<std::uint32_t>(b));
    }
    // Lane i: the largest (smallest) of lanes 0 to i.
    static Vec prefixMax(Vec v) { return v; }
    static Vec prefixMin(Vec v) { return v; }
    // Lane i: the largest (smallest) of lanes i to kWidth - 1.
    static Vec suffixMax(Vec v) { return v; }
    static Vec suffixMin(Vec v) { return v; }
    static Vec broadcastFirst(Vec v) { return v; }
    // Lane i holds lane i + 1 of a; the last lane holds lane 0 of next.
    static Vec shiftDownOne(Vec /*a*/, Vec next) { return next; }
    static Vec broadcastLane(Vec v, int /*lane*/) { return v; }
    // Bit i set where lane i of a is greater than lane i of b.
    static std::uint32_t greater(Vec a, Vec b) { return a > b ? 1U : 0U; }

    // Lane i: lane index[i] of v.
    static Vec permute(Vec /*index*/, Vec v) { return v; }
    static Vec laneIndex() { return 0; }
    // Lane i holds lane i - 1 of v; lane 0 holds fill's value, fill being a broadcast.
    static Vec shiftUpOne(Vec /*v*/, Vec fill) { return fill; }
    // Lane i: acc + step where lane i of a is greater than that of b, else acc. No lane
    // overflows: the callers add small counts.
    static Vec addWhereGreater(Vec acc, Vec a, Vec b, Vec step) {
        return a > b ? add(acc, step) : acc;
    }
};

}  // namespace stable_stretch
