#pragma once
// Sequences of the shapes the tests and the benchmark use, and the "e.in" text that asks
// queries about them. Deterministic for a given seed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stable_stretch::tools {

// The length most large tests and benchmark rows use: 600010 values, a little over 6 MB of
// input text. The program takes any length; this one keeps the suite quick.
inline constexpr std::int32_t kFullLength = 600010;

enum class Shape {
    uniform,   // independent values over the whole band
    walk,      // a random walk with steps from -1000 to 1000, kept inside the band
    sorted,    // uniform values in ascending order
    sawtooth,  // ramps of 1000 values climbing 1000000 a step
    constant,  // one value throughout
    drift,     // the walk's steps plus 300: an upward trend under noise
    sqrt,      // 10^9 * sqrt(i / n): a smooth rise whose slope flattens
    square,    // 10^9 * (i / n)^2: a smooth rise whose slope steepens
};

// The shapes most tests and benchmark rows run on.
inline constexpr Shape kAllShapes[] = {Shape::uniform, Shape::walk, Shape::sorted, Shape::sawtooth,
                                       Shape::constant};
// Those and the trends: every shape of the sweep's grid.
inline constexpr Shape kGridShapes[] = {Shape::uniform,  Shape::walk,     Shape::sorted,
                                        Shape::sawtooth, Shape::constant, Shape::drift,
                                        Shape::sqrt,     Shape::square};

// The tolerances of the sweep's grid, with every shape: from below most neighbouring
// differences (windows of one or two values) up to most of the band.
inline constexpr std::int32_t kGridTolerances[] = {
    0, 10, 1000, 100000, 1000000, 10000000, 100000000, 500000000, 1500000000};

std::string_view shapeName(Shape shape);
std::optional<Shape> shapeFromName(std::string_view name);

std::vector<std::int32_t> makeSequence(Shape shape, std::size_t length, std::uint64_t seed);

// A tolerance that keeps the best window of `shape` well inside the sequence: neither a
// single value nor everything (but for the constant shape, where every window qualifies).
std::int32_t typicalTolerance(Shape shape);

// Tolerances of every class: below and at the empty window's range, -1, 0, small, typical
// for the shape, at the band's full range, the largest; then any from 0 to 2000000000.
std::vector<std::int32_t> makeTolerances(Shape shape, std::size_t count, std::uint64_t seed);

// The whole "e.in": length, values, query count, tolerances, 20 numbers a line.
std::string formatInput(const std::vector<std::int32_t>& values,
                        const std::vector<std::int32_t>& tolerances);

// The same text handed to `emit` a piece at a time, for inputs too large to hold twice.
void formatInputInPieces(const std::vector<std::int32_t>& values,
                         const std::vector<std::int32_t>& tolerances,
                         const std::function<void(std::string_view)>& emit);

}  // namespace stable_stretch::tools
