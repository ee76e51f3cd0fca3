#pragma once
// AVX-512 VBMI2 decimal lanes: the AVX-512 decimal lanes over the VBMI2 byte layer, whose
// listing compresses a block's places as bytes at once.

#include "reader/byte_lanes_avx512vbmi2.hpp"
#include "reader/decimal_lanes_avx512.hpp"

#if !defined(__AVX512VBMI2__) || !defined(__AVX512VBMI__)
#error "decimal_lanes_avx512vbmi2.hpp belongs in a translation unit compiled for AVX-512 VBMI(2)"
#endif

namespace stable_stretch {

using Avx512Vbmi2DecimalLanes = Avx512DecimalLanesOver<Avx512Vbmi2ByteLanes>;

}  // namespace stable_stretch
