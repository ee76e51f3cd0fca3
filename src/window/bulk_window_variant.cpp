// The bulk window kernel compiled for one instruction set, chosen by the build: this file is
// compiled once per set, each time with that set's compiler flags and STABLE_STRETCH_LANES_*.

#include "window/bulk_window_dispatch.hpp"
#include "window/bulk_window_kernel.hpp"

#if defined(STABLE_STRETCH_LANES_AVX512)
#include "window/lanes_avx512.hpp"
#elif defined(STABLE_STRETCH_LANES_AVX2)
#include "window/lanes_avx2.hpp"
#else
#include "window/lanes_plain.hpp"
#endif

namespace stable_stretch {
namespace {

template <class Lanes>
constexpr BulkWindowOps bulkWindowOps(SweepVariant variant, const char* name) {
    using Kernel = bulk::Kernel<Lanes>;
    return {variant,
            name,
            &Kernel::grow,
            &Kernel::slide,
            &Kernel::moveBackToFront,
            &Kernel::popFront,
            &Kernel::sweep,
            &Kernel::leastWindowRange,
            &Kernel::blockExtrema};
}

}  // namespace

#if defined(STABLE_STRETCH_LANES_AVX512)
extern const BulkWindowOps kBulkWindowOps_avx512;
const BulkWindowOps kBulkWindowOps_avx512 =
    bulkWindowOps<Avx512Lanes>(SweepVariant::avx512, "avx512");
#elif defined(STABLE_STRETCH_LANES_AVX2)
extern const BulkWindowOps kBulkWindowOps_avx2;
const BulkWindowOps kBulkWindowOps_avx2 = bulkWindowOps<Avx2Lanes>(SweepVariant::avx2, "avx2");
#else
extern const BulkWindowOps kBulkWindowOps_plain;
const BulkWindowOps kBulkWindowOps_plain = bulkWindowOps<PlainLanes>(SweepVariant::plain, "plain");
#endif

}  // namespace stable_stretch
