#pragma once
// Which instruction sets this processor (and its operating system) runs: one cached query
// of the processor per set, shared by every dispatch that picks a kernel variant.

#include <cstdint>

namespace stable_stretch {

// bmi2 stands for both bit-manipulation sets, BMI1 and BMI2.
enum class InstructionSet : std::uint8_t { plain, bmi2, avx2, avx512f, avx512bw, avx512vbmi2 };

// Whether code compiled for `set` may run here; always true for plain C++.
bool processorRuns(InstructionSet set);

}  // namespace stable_stretch
