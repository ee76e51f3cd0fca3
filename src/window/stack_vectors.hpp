#pragma once
// Stack vectors: a min-max stack's levels a vector of pushes at a time, their running extrema
// carried in every lane by an in-register prefix max and min; O(1) a level.
//
// Written once over a vector layer `Lanes` (lanes_plain.hpp, lanes_avx2.hpp, lanes_avx512.hpp)
// and compiled once per instruction set, each in its own translation unit. Everything here and
// in the methods built on it is a template over `Lanes`, so no two instruction sets ever share
// a compiled function; a method names another by its struct (StackVectors<Lanes>,
// QueueRuns<Lanes>, ...) and calls it by qualified name.
//
// Levels at and above a stack's top are never read, so vectors are stored whole even where
// only their first lanes are pushes: a partial (masked) store would stall the loads that soon
// read the same levels back. Values stored there stay inside the tables.

#include <cstdint>

#include "window/min_max_stack.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct StackVectors {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;

    // Lanes of a vector that `left` (at least 1) steps still fill.
    static int lanesLeft(std::int32_t left) {
        if constexpr (kWidth == 1) {
            return 1;
        } else {
            return left < kWidth ? static_cast<int>(left) : kWidth;
        }
    }
    static int firstSetLane(std::uint32_t bits) { return __builtin_ctz(bits); }
    // The stack's own maxValue and minValue, spelled out: an inline function shared with other
    // translation units must not be compiled here, for an instruction set they may lack.
    static std::int32_t topMax(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.maxima[stack.top - 1] : kEmptyMax;
    }
    static std::int32_t topMin(const MinMaxStack& stack) {
        return stack.top > 0 ? stack.minima[stack.top - 1] : kEmptyMin;
    }

    // The running extrema of a stack being pushed onto, in every lane: those of its top level.
    struct Carry {
        Vec largest;
        Vec smallest;
    };
    // A push onto an empty stack starts from the value pushed, as a single push stores it as
    // both extrema; otherwise from the top level.
    static Carry carryOf(const MinMaxStack& stack, std::int32_t firstValue) {
        const std::int32_t top = stack.top;
        return {Lanes::broadcast(top > 0 ? stack.maxima[top - 1] : firstValue),
                Lanes::broadcast(top > 0 ? stack.minima[top - 1] : firstValue)};
    }

    // What a vector of pushes stores: the values and the running extrema. Only the first
    // `lanes` lanes are pushes; the carry leaves from the last of them.
    struct Levels {
        Vec values;
        Vec largest;
        Vec smallest;
    };
    static Levels pushLevels(Vec values, Carry& carry, int lanes) {
        const Levels levels{values, Lanes::max(Lanes::prefixMax(values), carry.largest),
                            Lanes::min(Lanes::prefixMin(values), carry.smallest)};
        carry = {Lanes::broadcastLane(levels.largest, lanes - 1),
                 Lanes::broadcastLane(levels.smallest, lanes - 1)};
        return levels;
    }
    // Stores whole vectors even where fewer lanes are levels: the lanes past them land on
    // levels above the top, or in the tables' padding (kTablePadding), and are never read.
    static void storeLevels(MinMaxStack& stack, std::int32_t level, const Levels& levels,
                            int /*lanes*/) {
        Lanes::store(stack.values + level, levels.values);
        Lanes::store(stack.maxima + level, levels.largest);
        Lanes::store(stack.minima + level, levels.smallest);
    }
    static Vec loadValues(const std::int32_t* from, int lanes) {
        return lanes == kWidth ? Lanes::load(from) : Lanes::loadFirst(from, lanes);
    }
    // Lane i holds table[top - 1 - i]: the levels a run of pops uncovers, in order.
    static Vec loadDownward(const std::int32_t* table, std::int32_t top, int lanes) {
        const std::int32_t* lowest = table + (top - lanes);
        return lanes == kWidth ? Lanes::loadReversed(lowest)
                               : Lanes::loadFirstReversed(lowest, lanes);
    }
    static Vec range(Vec largest, Vec smallest) { return Lanes::wrappingSub(largest, smallest); }
    // Above every range: what a measurement of no window gives.
    static constexpr std::int32_t kNoRange = 0x7FFFFFFF;
    static Vec noRange() { return Lanes::broadcast(kNoRange); }
    // What lanes past the values hold so that a max (min) folds in nothing.
    static Vec lowestValue() { return Lanes::broadcast(static_cast<std::int32_t>(0x80000000U)); }
    static Vec highestValue() { return Lanes::broadcast(0x7FFFFFFF); }
};

}  // namespace stable_stretch::bulk
