#include "processor/processor_features.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace stable_stretch {

namespace {

#if defined(__x86_64__) || defined(__i386__)

// The processor asked directly, in three cpuid leaves: the compiler's own query reads a dozen,
// and under a hypervisor each one is a trip out of the guest, at every start of the program.
struct Features {
    bool bmi2 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi2 = false;
};

constexpr unsigned kLeaf1OsXsave = 1U << 27;     // ecx
constexpr unsigned kLeaf1Avx = 1U << 28;         // ecx
constexpr unsigned kLeaf7Bmi1 = 1U << 3;         // ebx
constexpr unsigned kLeaf7Avx2 = 1U << 5;         // ebx
constexpr unsigned kLeaf7Bmi2 = 1U << 8;         // ebx
constexpr unsigned kLeaf7Avx512f = 1U << 16;     // ebx
constexpr unsigned kLeaf7Avx512bw = 1U << 30;    // ebx
constexpr unsigned kLeaf7Avx512vbmi = 1U << 1;   // ecx
constexpr unsigned kLeaf7Avx512vbmi2 = 1U << 6;  // ecx
// The register state the operating system saves: SSE and AVX halves, then AVX-512's mask
// registers and both halves of its upper registers.
constexpr unsigned kXcr0Avx = 0x6;
constexpr unsigned kXcr0Avx512 = 0xE0;

Features askProcessor() {
    Features found;
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0 || eax < 7) {
        return found;
    }
    __cpuid(1, eax, ebx, ecx, edx);
    const bool avx = (ecx & kLeaf1Avx) != 0;
    unsigned xcr0 = 0;
    if ((ecx & kLeaf1OsXsave) != 0) {
        unsigned high = 0;
        // xgetbv, spelled out so that no target option is needed for it.
        __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool avxState = (xcr0 & kXcr0Avx) == kXcr0Avx;
    const bool avx512State = avxState && (xcr0 & kXcr0Avx512) == kXcr0Avx512;
    found.bmi2 = (ebx & kLeaf7Bmi1) != 0 && (ebx & kLeaf7Bmi2) != 0;
    found.avx2 = avx && avxState && (ebx & kLeaf7Avx2) != 0;
    found.avx512f = avx512State && (ebx & kLeaf7Avx512f) != 0;
    // The byte compress comes with AVX-512 BW on every processor that has it.
    found.avx512bw = found.avx512f && (ebx & kLeaf7Avx512bw) != 0;
    // Every processor with VBMI2 has VBMI (the block reader's byte permutes), asked all
    // the same.
    found.avx512vbmi2 =
        found.avx512bw && (ecx & kLeaf7Avx512vbmi2) != 0 && (ecx & kLeaf7Avx512vbmi) != 0;
    return found;
}

#endif

}  // namespace

bool processorRuns(InstructionSet set) {
#if defined(__x86_64__) || defined(__i386__)
    static const Features features = askProcessor();
    switch (set) {
        case InstructionSet::avx512vbmi2:
            return features.avx512vbmi2;
        case InstructionSet::avx512bw:
            return features.avx512bw;
        case InstructionSet::avx512f:
            return features.avx512f;
        case InstructionSet::bmi2:
            return features.bmi2;
        case InstructionSet::avx2:
            return features.avx2;
        case InstructionSet::plain:
            return true;
    }
    return false;
#else
    return set == InstructionSet::plain;
#endif
}

}  // namespace stable_stretch
