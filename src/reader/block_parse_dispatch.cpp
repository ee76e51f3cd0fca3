#include "reader/block_parse_dispatch.hpp"

#include <iterator>

#include "processor/processor_features.hpp"
#include "processor/supported_variants.hpp"

namespace stable_stretch {

// One reader per instruction set the build compiled the kernel for (block_parse_variant.cpp).
extern const BlockReader kBlockReader_plain;
#if defined(STABLE_STRETCH_HAVE_BYTES_AVX2)
extern const BlockReader kBlockReader_avx2;
#endif
#if defined(STABLE_STRETCH_HAVE_BYTES_AVX512)
extern const BlockReader kBlockReader_avx512;
#endif
#if defined(STABLE_STRETCH_HAVE_BYTES_AVX512VBMI2)
extern const BlockReader kBlockReader_avx512vbmi2;
#endif

namespace {

// The vector variants are compiled with the bit instructions (BMI1, BMI2) too: every
// processor with AVX2 but a few has them, and they are asked all the same.
bool processorRunsVariant(BlockVariant variant) {
    const bool bits = processorRuns(InstructionSet::bmi2);
    switch (variant) {
        case BlockVariant::avx512vbmi2:
            return processorRuns(InstructionSet::avx512vbmi2) && bits;
        case BlockVariant::avx512:
            return processorRuns(InstructionSet::avx512bw) && bits;
        case BlockVariant::avx2:
            return processorRuns(InstructionSet::avx2) && bits;
        case BlockVariant::plain:
            break;
    }
    return true;
}

// Every variant this build compiled, plain C++ first.
constexpr const BlockReader* kBuilt[] = {
    &kBlockReader_plain,
#if defined(STABLE_STRETCH_HAVE_BYTES_AVX2)
    &kBlockReader_avx2,
#endif
#if defined(STABLE_STRETCH_HAVE_BYTES_AVX512)
    &kBlockReader_avx512,
#endif
#if defined(STABLE_STRETCH_HAVE_BYTES_AVX512VBMI2)
    &kBlockReader_avx512vbmi2,
#endif
};

const SupportedVariants<BlockReader, std::size(kBuilt)>& supportedReaders() {
    static const SupportedVariants<BlockReader, std::size(kBuilt)> supported(
        kBuilt, [](const BlockReader& reader) { return processorRunsVariant(reader.variant); });
    return supported;
}

}  // namespace

std::span<const BlockReader* const> supportedBlockReaders() { return supportedReaders().all(); }

const BlockReader& activeBlockReader() { return supportedReaders().fastest(); }

}  // namespace stable_stretch
