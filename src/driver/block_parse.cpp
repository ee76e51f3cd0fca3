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

// The byte compress (VBMI2) comes with AVX-512 BW on every processor that has it; the
// shared query knows whether the operating system saves the wide registers.
bool processorRunsVbmi2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return processorRuns(InstructionSet::avx512bw) &&
           static_cast<bool>(__builtin_cpu_supports("avx512vbmi2"));
#else
    return false;
#endif
}

// The bit instructions (BMI1, BMI2) the vector variants are compiled with: on every
// processor with AVX2 but a few, asked all the same.
bool processorRunsBitInstructions() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return static_cast<bool>(__builtin_cpu_supports("bmi")) &&
           static_cast<bool>(__builtin_cpu_supports("bmi2"));
#else
    return false;
#endif
}

bool processorRunsVariant(BlockVariant variant) {
    switch (variant) {
        case BlockVariant::avx512vbmi2:
            return processorRunsVbmi2() && processorRunsBitInstructions();
        case BlockVariant::avx512:
            return processorRuns(InstructionSet::avx512bw) && processorRunsBitInstructions();
        case BlockVariant::avx2:
            return processorRuns(InstructionSet::avx2) && processorRunsBitInstructions();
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
