#include "window/processor_features.hpp"

namespace stable_stretch {

bool processorRuns(InstructionSet set) {
#if defined(__x86_64__) || defined(__i386__)
    // These also ask whether the operating system saves the wider registers.
    __builtin_cpu_init();
    switch (set) {
        case InstructionSet::avx512vbmi2:
            // The byte compress comes with AVX-512 BW on every processor that has it.
            return processorRuns(InstructionSet::avx512bw) &&
                   static_cast<bool>(__builtin_cpu_supports("avx512vbmi2"));
        case InstructionSet::avx512bw:
            return processorRuns(InstructionSet::avx512f) &&
                   static_cast<bool>(__builtin_cpu_supports("avx512bw"));
        case InstructionSet::avx512f:
            return static_cast<bool>(__builtin_cpu_supports("avx512f"));
        case InstructionSet::bmi2:
            return static_cast<bool>(__builtin_cpu_supports("bmi")) &&
                   static_cast<bool>(__builtin_cpu_supports("bmi2"));
        case InstructionSet::avx2:
            return static_cast<bool>(__builtin_cpu_supports("avx2"));
        case InstructionSet::plain:
            return true;
    }
    return false;
#else
    return set == InstructionSet::plain;
#endif
}

}  // namespace stable_stretch
