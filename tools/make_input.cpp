// Writes an "e.in" to standard output: make_input SIZE SHAPE QUERIES SEED.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "input_shapes.hpp"

namespace {

// Accepts a string only when all of it is one in-range number, so "12x", an empty string or a
// value too large for Number all fail.
template <typename Number>
bool parse(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace stable_stretch::tools;
    std::size_t size = 0;
    std::size_t queries = 0;
    std::uint64_t seed = 0;
    // Any argc other than 5 leaves shape empty, and the || chain below stops there, so argv[1] to
    // argv[4] are read only when they exist.
    const std::optional<Shape> shape = argc == 5 ? shapeFromName(argv[2]) : std::nullopt;
    if (!shape || !parse(argv[1], size) || !parse(argv[3], queries) || !parse(argv[4], seed)) {
        std::fprintf(stderr,
                     "usage: make_input SIZE SHAPE QUERIES SEED > e.in\n"
                     "  SHAPE: uniform, walk, sorted, sawtooth, constant, drift, sqrt or square\n");
        return 2;
    }
    bool written = true;
    formatInputInPieces(makeSequence(*shape, size, seed), makeTolerances(*shape, queries, seed),
                        [&written](std::string_view piece) {
                            // Once a write comes up short, written stays false and the && skips
                            // every later fwrite.
                            written = written && std::fwrite(piece.data(), 1, piece.size(),
                                                             stdout) == piece.size();
                        });
    // Flushing reports errors on output that is still buffered.
    if (!written || std::fflush(stdout) != 0) {
        std::perror("make_input: standard output");
        return 1;
    }
    return 0;
}
