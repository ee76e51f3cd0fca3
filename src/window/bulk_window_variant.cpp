// The bulk window kernel compiled for one instruction set, chosen by the build: this file is
// compiled once per set, each time with that set's compiler flags.

#include "window/bulk_window_kernel.hpp"
#include "window/bulk_window_ops.hpp"

#if defined(STABLE_STRETCH_LANES_AVX512)
#include "window/lanes_avx512.hpp"
#define STABLE_STRETCH_LANES Avx512Lanes
#define STABLE_STRETCH_VARIANT avx512
#elif defined(STABLE_STRETCH_LANES_AVX2)
#include "window/lanes_avx2.hpp"
#define STABLE_STRETCH_LANES Avx2Lanes
#define STABLE_STRETCH_VARIANT avx2
#else
#include "window/lanes_plain.hpp"
#define STABLE_STRETCH_LANES PlainLanes
#define STABLE_STRETCH_VARIANT plain
#endif

#define STABLE_STRETCH_STRINGIFY(name) #name
#define STABLE_STRETCH_NAME(name) STABLE_STRETCH_STRINGIFY(name)
#define STABLE_STRETCH_CONCAT(a, b) a##b
#define STABLE_STRETCH_OPS_NAME(variant) STABLE_STRETCH_CONCAT(kBulkWindowOps_, variant)

namespace stable_stretch {

using VariantKernel = bulk::Kernel<STABLE_STRETCH_LANES>;

extern const BulkWindowOps STABLE_STRETCH_OPS_NAME(STABLE_STRETCH_VARIANT);
const BulkWindowOps STABLE_STRETCH_OPS_NAME(STABLE_STRETCH_VARIANT){
    SweepVariant::STABLE_STRETCH_VARIANT,
    STABLE_STRETCH_NAME(STABLE_STRETCH_VARIANT),
    &VariantKernel::grow,
    &VariantKernel::slide,
    &VariantKernel::moveBackToFront,
    &VariantKernel::popFront,
    &VariantKernel::sweep,
    &VariantKernel::leastWindowRange};

}  // namespace stable_stretch
