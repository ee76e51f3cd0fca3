// The block number kernel compiled for one instruction set, chosen by the build: this file is
// compiled once per set, each time with that set's compiler flags and STABLE_STRETCH_BYTES_*.

#include "reader/block_parse_dispatch.hpp"
#include "reader/block_parse_kernel.hpp"

#if defined(STABLE_STRETCH_BYTES_AVX512VBMI2)
#include "reader/byte_lanes_avx512vbmi2.hpp"
#elif defined(STABLE_STRETCH_BYTES_AVX512)
#include "reader/byte_lanes_avx512.hpp"
#elif defined(STABLE_STRETCH_BYTES_AVX2)
#include "reader/byte_lanes_avx2.hpp"
#else
#include "reader/byte_lanes_plain.hpp"
#endif

namespace stable_stretch {

#if defined(STABLE_STRETCH_BYTES_AVX512VBMI2)
extern const BlockReader kBlockReader_avx512vbmi2;
const BlockReader kBlockReader_avx512vbmi2 = {BlockVariant::avx512vbmi2, "avx512vbmi2",
                                              &block::BlockNumbers<Avx512Vbmi2ByteLanes>::parse};
#elif defined(STABLE_STRETCH_BYTES_AVX512)
extern const BlockReader kBlockReader_avx512;
const BlockReader kBlockReader_avx512 = {BlockVariant::avx512, "avx512",
                                         &block::BlockNumbers<Avx512ByteLanes>::parse};
#elif defined(STABLE_STRETCH_BYTES_AVX2)
extern const BlockReader kBlockReader_avx2;
const BlockReader kBlockReader_avx2 = {BlockVariant::avx2, "avx2",
                                       &block::BlockNumbers<Avx2ByteLanes>::parse};
#else
extern const BlockReader kBlockReader_plain;
const BlockReader kBlockReader_plain = {BlockVariant::plain, "plain",
                                        &block::BlockNumbers<PlainByteLanes>::parse};
#endif

}  // namespace stable_stretch
