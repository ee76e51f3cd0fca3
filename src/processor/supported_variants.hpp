#pragma once
// Variant choice: of the kernel variants a build compiled, those this processor runs, listed
// once in the build's order (plain C++ first, the fastest last); O(variants), once a program.

#include <array>
#include <cstddef>
#include <span>

namespace stable_stretch {

// `Variant` is a table of one variant's entry points; kMost bounds how many a build holds.
template <class Variant, std::size_t kMost>
class SupportedVariants {
public:
    // `built` in the build's order, plain C++ first; `runs` says whether this processor runs
    // a variant. Plain C++ always runs, so the list is never empty.
    template <class Runs>
    SupportedVariants(std::span<const Variant* const> built, Runs runs) {
        for (const Variant* candidate : built) {
            if (count_ < kMost && runs(*candidate)) {
                variants_[count_++] = candidate;
            }
        }
    }

    [[nodiscard]] std::span<const Variant* const> all() const { return {variants_.data(), count_}; }
    [[nodiscard]] const Variant& fastest() const { return *variants_[count_ - 1]; }

private:
    std::array<const Variant*, kMost> variants_{};
    std::size_t count_ = 0;
};

}  // namespace stable_stretch
