// The decimal block kernel compiled for one instruction set, chosen by the build: this file
// is compiled once per set, each time with that set's compiler flags and STABLE_STRETCH_BYTES_*.

#include "reader/decimal_parse_dispatch.hpp"
#include "reader/decimal_parse_kernel.hpp"

#if defined(STABLE_STRETCH_BYTES_AVX512VBMI2)
#include "reader/decimal_lanes_avx512vbmi2.hpp"
#elif defined(STABLE_STRETCH_BYTES_AVX512)
#include "reader/decimal_lanes_avx512.hpp"
#elif defined(STABLE_STRETCH_BYTES_AVX2)
#include "reader/decimal_lanes_avx2.hpp"
#else
#include "reader/decimal_lanes_plain.hpp"
#endif

namespace stable_stretch {

#if defined(STABLE_STRETCH_BYTES_AVX512VBMI2)
extern const DecimalParser kDecimalParser_avx512vbmi2;
const DecimalParser kDecimalParser_avx512vbmi2 = {
    BlockVariant::avx512vbmi2, "avx512vbmi2",
    &decimal::DecimalNumbers<Avx512Vbmi2DecimalLanes>::parse};
#elif defined(STABLE_STRETCH_BYTES_AVX512)
extern const DecimalParser kDecimalParser_avx512;
const DecimalParser kDecimalParser_avx512 = {BlockVariant::avx512, "avx512",
                                             &decimal::DecimalNumbers<Avx512DecimalLanes>::parse};
#elif defined(STABLE_STRETCH_BYTES_AVX2)
extern const DecimalParser kDecimalParser_avx2;
const DecimalParser kDecimalParser_avx2 = {BlockVariant::avx2, "avx2",
                                           &decimal::DecimalNumbers<Avx2DecimalLanes>::parse};
#else
extern const DecimalParser kDecimalParser_plain;
const DecimalParser kDecimalParser_plain = {BlockVariant::plain, "plain",
                                            &decimal::DecimalNumbers<PlainDecimalLanes>::parse};
#endif

}  // namespace stable_stretch
