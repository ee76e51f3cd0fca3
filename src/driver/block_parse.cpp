#include "driver/block_parse.hpp"

#include <array>

#include "window/processor_features.hpp"

namespace stable_stretch {

// One reader per instruction set the build compiled the kernel for (block_reader_variant.cpp).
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

bool processorRunsVariant(BlockVariant variant) {
    switch (variant) {
        case BlockVariant::avx512vbmi2:
            return processorRuns(InstructionSet::avx512vbmi2);
        case BlockVariant::avx512:
            return processorRuns(InstructionSet::avx512bw);
        case BlockVariant::avx2:
            return processorRuns(InstructionSet::avx2);
        case BlockVariant::plain:
            break;
    }
    return true;
}

struct SupportedReaders {
    std::array<const BlockReader*, 4> readers{};
    std::size_t count = 0;

    SupportedReaders() {
        const BlockReader* const built[] = {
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
        for (const BlockReader* candidate : built) {
            if (processorRunsVariant(candidate->variant)) {
                readers[count++] = candidate;
            }
        }
    }
};

const SupportedReaders& supportedReaders() {
    static const SupportedReaders supported;
    return supported;
}

}  // namespace

std::span<const BlockReader* const> supportedBlockReaders() {
    const SupportedReaders& supported = supportedReaders();
    return {supported.readers.data(), supported.count};
}

const BlockReader& activeBlockReader() {
    static const BlockReader& active = *supportedReaders().readers[supportedReaders().count - 1];
    return active;
}

}  // namespace stable_stretch
