/*
 * Generates test inputs for the window scan: integer sequences in one of several named shapes,
 * lists of tolerances, and their text form. makeSequence and makeTolerances are deterministic for
 * a given seed, and typicalTolerance picks a tolerance suited to each shape. formatInputInPieces
 * writes the value count, then the values, then the tolerance count and the tolerances, twenty
 * numbers per line. It hands the text to a callback in pieces of about 64 KiB, and formatInput
 * joins those pieces into one string.
 */
#include "input_shapes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace stable_stretch::tools {

namespace {

constexpr std::int32_t kBandLow = -1000000000;
constexpr std::int32_t kBandHigh = 1000000000;

// Indexed by the Shape enum's underlying value, so the enum's order must match this array.
constexpr std::array<std::string_view, 8> kShapeNames{"uniform",  "walk",  "sorted", "sawtooth",
                                                      "constant", "drift", "sqrt",   "square"};

// A walk with steps from -1000 to 1000 plus `bias`, kept inside the band.
void fillWalk(std::vector<std::int32_t>& values, std::mt19937_64& random, std::int32_t bias) {
    std::uniform_int_distribution<std::int32_t> step(-1000, 1000);
    std::int32_t at = 0;
    for (std::int32_t& v : values) {
        // at stays within the band, so adding a step of at most 1300 cannot overflow 32 bits.
        at = std::clamp(at + step(random) + bias, kBandLow, kBandHigh);
        v = at;
    }
}

// 10^9 * curve(i / n), in the band for a curve from [0, 1] to [0, 1].
template <class Curve>
void fillCurve(std::vector<std::int32_t>& values, Curve curve) {
    const auto length = static_cast<double>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // x = i / n lies in [0, 1), so sqrt and square give values in [0, 10^9). For example, n =
        // 4, i = 1 under sqrt gives 500000000.
        values[i] = static_cast<std::int32_t>(1e9 * curve(static_cast<double>(i) / length));
    }
}

}  // namespace

std::string_view shapeName(Shape shape) { return kShapeNames[static_cast<std::size_t>(shape)]; }

std::optional<Shape> shapeFromName(std::string_view name) {
    // Searches only kGridShapes, so a shape missing from that list is never found by name.
    for (const Shape shape : kGridShapes) {
        if (shapeName(shape) == name) {
            return shape;
        }
    }
    return std::nullopt;
}

std::vector<std::int32_t> makeSequence(Shape shape, std::size_t length, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int32_t> band(kBandLow, kBandHigh);
    std::vector<std::int32_t> values(length);
    switch (shape) {
        case Shape::uniform:
            std::generate(values.begin(), values.end(), [&] { return band(random); });
            break;
        case Shape::walk:
            fillWalk(values, random, 0);
            break;
        case Shape::drift:
            fillWalk(values, random, 300);
            break;
        case Shape::sqrt:
            fillCurve(values, [](double x) { return std::sqrt(x); });
            break;
        case Shape::square:
            fillCurve(values, [](double x) { return x * x; });
            break;
        case Shape::sorted:
            std::generate(values.begin(), values.end(), [&] { return band(random); });
            std::sort(values.begin(), values.end());
            break;
        case Shape::sawtooth:
            for (std::size_t i = 0; i < length; ++i) {
                // Each ramp rises in steps of 10^6 from kBandLow, reaching -1000000 at i % 1000 =
                // 999, then restarts.
                values[i] = kBandLow + static_cast<std::int32_t>(i % 1000) * 1000000;
            }
            break;
        case Shape::constant:
            // Draws once and repeats that one value across the whole sequence.
            std::fill(values.begin(), values.end(), band(random));
            break;
    }
    return values;
}

std::int32_t typicalTolerance(Shape shape) {
    switch (shape) {
        case Shape::uniform:
            return 1000000000;  // best windows of a dozen or so values
        case Shape::walk:
            return 100000;  // thousands of steps
        case Shape::sorted:
            return 1000000;  // a few hundred values at full length
        case Shape::sawtooth:
            return 500000000;  // half a ramp
        case Shape::constant:
            return 0;
        case Shape::drift:
            return 100000;  // a few hundred steps of the trend
        case Shape::sqrt:
        case Shape::square:
            return 100000000;  // tens of thousands of values, longer where the slope is flat
    }
    // Reached only for a Shape value outside the listed cases.
    return 0;
}

std::vector<std::int32_t> makeTolerances(Shape shape, std::size_t count, std::uint64_t seed) {
    // Mixing the seed keeps these draws from replaying the stream that makeSequence uses with the
    // same seed.
    std::mt19937_64 random(seed ^ 0x9e3779b97f4a7c15ULL);
    const std::array<std::int32_t, 10> fixed{std::numeric_limits<std::int32_t>::min(),
                                             -2000000001,
                                             -2000000000,
                                             -1,
                                             0,
                                             3,
                                             typicalTolerance(shape),
                                             1999999999,
                                             2000000000,
                                             std::numeric_limits<std::int32_t>::max()};
    std::uniform_int_distribution<std::int32_t> any(0, 2000000000);
    std::vector<std::int32_t> tolerances(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Every class early on, then mostly tolerances spread over the whole band.
        tolerances[i] =
            i < fixed.size() || random() % 4 == 0 ? fixed[i % fixed.size()] : any(random);
    }
    return tolerances;
}

void formatInputInPieces(const std::vector<std::int32_t>& values,
                         const std::vector<std::int32_t>& tolerances,
                         const std::function<void(std::string_view)>& emit) {
    // Numbers go into a piece by to_chars, which a piece of 64 KiB hands on whole.
    constexpr std::size_t kPiece = std::size_t{1} << 16U;
    // Before each put, used is below kPiece, so at least 24 bytes remain. That fits the 20
    // characters of the longest int64 plus a separator.
    constexpr std::size_t kLongestNumber = 24;  // a 64-bit count and its separator
    std::vector<char> piece(kPiece + kLongestNumber);
    std::size_t used = 0;
    const auto put = [&](std::int64_t number, char after) {
        const auto [end, error] =
            std::to_chars(piece.data() + used, piece.data() + piece.size(), number);
        static_cast<void>(error);  // the piece always has room for one number
        *end = after;
        used = static_cast<std::size_t>(end + 1 - piece.data());
        if (used >= kPiece) {
            emit({piece.data(), used});
            used = 0;
        }
    };
    for (const std::vector<std::int32_t>* list : {&values, &tolerances}) {
        put(static_cast<std::int64_t>(list->size()), '\n');
        for (std::size_t i = 0; i < list->size(); ++i) {
            put((*list)[i], (i % 20 == 19 || i + 1 == list->size()) ? '\n' : ' ');
        }
    }
    // Flushes the remainder, which is empty when the last put filled a piece exactly.
    emit({piece.data(), used});
}

std::string formatInput(const std::vector<std::int32_t>& values,
                        const std::vector<std::int32_t>& tolerances) {
    std::string text;
    // Allows 12 characters per number (an int32 is at most 11 characters plus a separator) and 32
    // more for the two counts.
    text.reserve(12 * (values.size() + tolerances.size()) + 32);
    formatInputInPieces(values, tolerances, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace stable_stretch::tools
