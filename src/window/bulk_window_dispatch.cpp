/*
 * Chooses among the bulk kernel tables compiled into this build. kBuilt lists them plain first,
 * and supportedOps filters them once, on first use, by whether the processor runs each table's
 * variant. The two public functions read that one filtered set.
 */
#include "window/bulk_window_dispatch.hpp"

#include <iterator>

#include "processor/processor_features.hpp"
#include "processor/supported_variants.hpp"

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

// avx512 tables need only the avx512f set here; plain ones run everywhere.
bool processorRuns(SweepVariant variant) {
    switch (variant) {
        case SweepVariant::avx512:
            return processorRuns(InstructionSet::avx512f);
        case SweepVariant::avx2:
            return processorRuns(InstructionSet::avx2);
        case SweepVariant::plain:
            return true;
    }
    // Reached only for a value outside the enum's named cases.
    return false;
}

// Every variant this build compiled, plain C++ first.
constexpr const BulkWindowOps* kBuilt[] = {
    &kBulkWindowOps_plain,
#if defined(STABLE_STRETCH_HAVE_AVX2)
    &kBulkWindowOps_avx2,
#endif
#if defined(STABLE_STRETCH_HAVE_AVX512)
    &kBulkWindowOps_avx512,
#endif
};

const SupportedVariants<BulkWindowOps, std::size(kBuilt)>& supportedOps() {
    // A function-local static, built once on the first call and then reused.
    static const SupportedVariants<BulkWindowOps, std::size(kBuilt)> supported(
        kBuilt, [](const BulkWindowOps& ops) { return processorRuns(ops.variant); });
    return supported;
}

}  // namespace

std::span<const BulkWindowOps* const> supportedBulkWindowOps() { return supportedOps().all(); }

const BulkWindowOps& activeBulkWindowOps() { return supportedOps().fastest(); }

}  // namespace stable_stretch
