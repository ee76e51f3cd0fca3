/*
 * Gathers the bulk window kernel tables the build compiled, keeps those the processor can run in
 * the order plain, AVX2, AVX-512, and picks the last of them as the active one. Both public calls
 * share one list, built on first use by a function-local static.
 */
#include "window/bulk_window_ops.hpp"

#include <array>

#include "window/processor_features.hpp"

namespace stable_stretch {

// One table per instruction set the build compiled the kernel for (bulk_window_variant.cpp).
extern const BulkWindowOps kBulkWindowOps_plain;
#if defined(STABLE_STRETCH_HAVE_AVX2)
extern const BulkWindowOps kBulkWindowOps_avx2;
#endif
#if defined(STABLE_STRETCH_HAVE_AVX512)
extern const BulkWindowOps kBulkWindowOps_avx512;
#endif

namespace {

bool processorRuns(SweepVariant variant) {
    switch (variant) {
        case SweepVariant::avx512:
            return processorRuns(InstructionSet::avx512f);
        case SweepVariant::avx2:
            return processorRuns(InstructionSet::avx2);
        case SweepVariant::plain:
            return true;
    }
    // Reached only for a variant the switch does not name, which then counts as unsupported.
    return false;
}

struct SupportedOps {
    std::array<const BulkWindowOps*, 3> ops{};
    std::size_t count = 0;

    SupportedOps() {
        const BulkWindowOps* const built[] = {
            &kBulkWindowOps_plain,
#if defined(STABLE_STRETCH_HAVE_AVX2)
            &kBulkWindowOps_avx2,
#endif
#if defined(STABLE_STRETCH_HAVE_AVX512)
            &kBulkWindowOps_avx512,
#endif
        };
        // The plain table is listed first and always runs, so count is at least 1 and the array's
        // three slots hold every table.
        for (const BulkWindowOps* candidate : built) {
            if (processorRuns(candidate->variant)) {
                ops[count++] = candidate;
            }
        }
    }
};

const SupportedOps& supportedOps() {
    static const SupportedOps supported;
    return supported;
}

}  // namespace

std::span<const BulkWindowOps* const> supportedBulkWindowOps() {
    const SupportedOps& supported = supportedOps();
    return {supported.ops.data(), supported.count};
}

const BulkWindowOps& activeBulkWindowOps() {
    // Fixed on first call: the last supported table, the widest instruction set.
    static const BulkWindowOps& active = *supportedOps().ops[supportedOps().count - 1];
    return active;
}

}  // namespace stable_stretch
