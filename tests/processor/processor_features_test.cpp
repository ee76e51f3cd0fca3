// The instruction-set query against the compiler's own (which reads the processor its own
// way): on this machine both must name the same sets, or a variant runs where it must not.

#include "processor/processor_features.hpp"

#include <gtest/gtest.h>

namespace stable_stretch {
namespace {

#if defined(__x86_64__) || defined(__i386__)

TEST(ProcessorFeatures, AgreeWithTheCompilersQuery) {
    __builtin_cpu_init();
    const struct {
        InstructionSet set;
        bool expected;
        const char* name;
    } cases[] = {
        {InstructionSet::plain, true, "plain"},
        {InstructionSet::bmi2,
         static_cast<bool>(__builtin_cpu_supports("bmi")) &&
             static_cast<bool>(__builtin_cpu_supports("bmi2")),
         "bmi2"},
        {InstructionSet::avx2, static_cast<bool>(__builtin_cpu_supports("avx2")), "avx2"},
        {InstructionSet::avx512f, static_cast<bool>(__builtin_cpu_supports("avx512f")), "avx512f"},
        {InstructionSet::avx512bw,
         static_cast<bool>(__builtin_cpu_supports("avx512f")) &&
             static_cast<bool>(__builtin_cpu_supports("avx512bw")),
         "avx512bw"},
        {InstructionSet::avx512vbmi2,
         static_cast<bool>(__builtin_cpu_supports("avx512f")) &&
             static_cast<bool>(__builtin_cpu_supports("avx512bw")) &&
             static_cast<bool>(__builtin_cpu_supports("avx512vbmi2")) &&
             static_cast<bool>(__builtin_cpu_supports("avx512vbmi")),
         "avx512vbmi2"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(processorRuns(each.set), each.expected) << each.name;
    }
}

#endif

}  // namespace
}  // namespace stable_stretch
